#pragma once
// Models and footprint maps for the demo templates. The def files come from data-src (copied into
// the staging tree first); for each template directory below data\units, data\buildings and
// data\objects this writes the model its first state names, when the directory has none yet, and
// its footprint map "proj.tga", both shaped by the template's class.

// The number of files written, -1 on failure (a template of a class the generator does not know
// is a failure, so that data and models stay in step).
int GenerateTemplateModels();

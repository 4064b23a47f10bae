// Definition files: the first byte picks the grammar, the rest is the text. A refused text names
// its error; whatever was read is walked to its last value.
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "services/DefBlock.h"
#include "services/DefFileParser.h"

namespace {

unsigned Walk(const DefBlock* block, int depth) {
  unsigned sum = 0;
  for (int i = 0; i < block->GetItemCount(); ++i) {
    const DefItem* item = block->GetItem(i);
    sum += unsigned(item->KeywordIndex()) + unsigned(std::strlen(item->Name()));
    for (int p = 0; p < item->ParamCount(); ++p) sum += item->Param(p)->Int() + unsigned(std::strlen(item->Param(p)->Text()));
    if (const DefBlock* sub = item->AsBlock()) sum += Walk(sub, depth + 1);
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in{data, size};
  DefFileParser parser;
  parser.Use(DefGrammarId(in.Byte() % kDefGrammarCount));
  if (parser.LoadText(reinterpret_cast<const char*>(in.data), in.size) == 0)
    parser.CheckStructure();
  else if (!*parser.GetErrorText())
    std::abort();
  for (int b = 0; b < parser.GetBlockCount(); ++b) Walk(parser.GetBlock(b), 0);
  return 0;
}

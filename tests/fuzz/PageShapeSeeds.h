#pragma once
// Shapes of web pages that the page-shape harness starts from beside the channel server's own pages:
// tags that nest, are left open, or hide in comments and quotes, and comments without their end. The
// check of the measure against the real window runs over them too.
namespace fuzzseeds {

inline constexpr const char* kPageShapes[] = {
    "<html><body><b><i>x</i></b><p>a<p>b<br><img src=a.png></body></html>", "<b><b><b><b><b>x",
    "<b>x</i></b><b>x</i></b><b>x</i></b>", "<table><tr><td><table><tr><td>x</td></tr></table></td></tr></table>",
    "<!-- <b><b> -->x<a title=\"><b>\">y</a>", "<script><b></scr ipt><b>", "<pre><pre>x</pre></pre><pre>y",
    "</x></x></x><x>", "<ul><li>a<li>b</ul><dl><dt>c<dd>d</dl>", "<p>x</p><!--<p>y</p><!-- a -- \n>z<!--->-<!---->w",
    "<pre><a title=\"a b\"><table><tr><td><!-- c d --><script>e f</script><title>g h</title>"};

}  // namespace fuzzseeds

// The folders of this checkout that the tests read and write. Only this file is compiled with their
// absolute paths, so that every other test object is the same text in a second checkout elsewhere
// and comes from the compiler cache.
#include "support/TestSupport.h"

namespace testsupport {

std::string TestOutputRoot() { return KORV_TEST_OUTPUT_DIR; }
std::string RunDir() { return KORV_RUN_DIR; }
std::string TestProgram(const std::string& name) { return std::string(KORV_TEST_PROGRAM_DIR) + "/" + name; }
std::string FixturePath(const std::string& rel) { return std::string(KORV_FIXTURES_DIR) + "/" + rel; }

}  // namespace testsupport

// Every tool answers --help on standard output and exits 0 without reading its input, and
// refuses an option it does not know with exit code 2 and its usage on standard error.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Standard input is endless zeros: a tool that read it would never finish, and the timeout
// turns that into a failure.
Outcome run(const std::string& tool, const std::string& args) {
  const std::string err_file = testing::TempDir() + "tool_usage_" +
                               testing::UnitTest::GetInstance()->current_test_info()->name();
  const std::string cmd =
      "timeout 20 '" + tool + "' " + args + " < /dev/zero 2> '" + err_file + "'";
  Outcome o;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return o;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) o.out.append(buf, n);
  const int w = ::pclose(p);
  o.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  std::ifstream in(err_file);
  std::stringstream ss;
  ss << in.rdbuf();
  o.err = ss.str();
  return o;
}

TEST(ToolUsage, HelpAndUnknownOptions) {
  struct Case {
    const char* tool;
    const char* args;
    int status;
    bool on_stdout;        // where the usage goes
    const char* contains;  // a text of the answer
  } cases[] = {
      {ENGINE_TOOL, "--help", 0, true, "usage: vantrel-engine"},
      {ENGINE_TOOL, "-h", 0, true, "apply"},
      {ENGINE_TOOL, "--frobnicate", 2, false, "unknown option --frobnicate"},
      {SIM_TOOL, "--help", 0, true, "usage: vantrel-sim"},
      {SIM_TOOL, "--matches 5 -h", 0, true, "--threads"},
      {SIM_TOOL, "--frobnicate", 2, false, "unknown or incomplete option --frobnicate"},
      // The clip generator once took "--help" for the folder to write its clips into.
      {CLIPS_TOOL, "--help", 0, true, "usage: clips OUT_DIR"},
      {CLIPS_TOOL, "--frobnicate", 2, false, "usage: clips OUT_DIR"},
      {PACE_TOOL, "--help", 0, true, "usage: vantrel-pace"},
      {PACE_TOOL, "--frobnicate 1", 2, false, "unknown option"},
  };
  for (const Case& c : cases) {
    const Outcome o = run(c.tool, c.args);
    EXPECT_EQ(o.status, c.status) << c.tool << " " << c.args << ": " << o.out << o.err;
    const std::string& where = c.on_stdout ? o.out : o.err;
    EXPECT_NE(where.find(c.contains), std::string::npos)
        << c.tool << " " << c.args << ": " << where;
    if (!c.on_stdout) {
      EXPECT_EQ(o.out, "") << c.tool << " " << c.args;
      EXPECT_NE(o.err.find("usage:"), std::string::npos) << c.tool << " " << c.args;
    }
  }
}

}  // namespace

// A symbol whose text holds a NUL byte (other writers make them: segno drew
// nul_inside.png, "A\0B" in one byte segment; zint nul_segments.png,
// "ABCDEFGH\0IJKLMNOP" across alphanumeric and byte segments) keeps every
// byte in every output: the library's text_length, the plain line, --batch
// (escaped), --json, the verbose report and the clipboard's text, which
// glimko then refuses as it refuses a data file holding a NUL.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_support.h"
#include "glim/read.h"

namespace e2e {
namespace {

const std::string IMAGES = std::string(GLIM_TEST_DATA) + "/data/images/";

struct NulSymbol {
    const char* file;
    std::string text;
    const char* batch;  // the text as --batch escapes it
    const char* hex;    // --json's "bytes"
};

TEST(NulText, EveryOutputKeepsTheBytesAfterANul) {
    const NulSymbol symbols[] = {
        {"nul_inside.png", std::string("A\0B", 3), "A\\x00B", "410042"},
        {"nul_segments.png", std::string("ABCDEFGH\0IJKLMNOP", 17), "ABCDEFGH\\x00IJKLMNOP",
         "414243444546474800494a4b4c4d4e4f50"},
    };
    for (const NulSymbol& symbol : symbols) {
        SCOPED_TRACE(symbol.file);
        const std::string path = IMAGES + symbol.file;

        const WorkspacePtr workspace = make_workspace();
        ASSERT_TRUE(workspace);
        ReadResult result{};
        ASSERT_EQ(read_file(*workspace, path.c_str(), result), ReadStatus::SUCCESS);
        EXPECT_EQ(result.text_view(), symbol.text);

        EXPECT_EQ(run_program(GLIMSA_PATH, {path}).out, symbol.text + "\n");
        EXPECT_EQ(run_program(GLIMSA_PATH, {"--batch", path}).out,
                  path + ": " + symbol.batch + "\n");
        const std::string json = run_program(GLIMSA_PATH, {"--json", path}).out;
        EXPECT_NE(json.find(std::string("\"bytes\":\"") + symbol.hex + "\""), std::string::npos)
            << json;
        const std::string report = run_program(GLIMSA_PATH, {path, "@ts"}).out;
        EXPECT_NE(report.find("Read data = \"" + symbol.text + "\"\n"), std::string::npos)
            << report;

        // The clipboard's text block: every byte, then the terminating NUL.
        const TempDir clipboard;
        const RunOptions in_folder{{"GLIM_CLIPBOARD_DIR=" + clipboard.path()}, "", ""};
        const RunResult copied = run_program(GLIMSA_PATH, {path, "@cb"}, in_folder);
        EXPECT_EQ(copied.exit_code, 0) << copied.err;
        EXPECT_EQ(copied.out, symbol.text + "\n");
        const std::vector<std::uint8_t> block = read_file(clipboard.file(".glim-clipboard-text"));
        EXPECT_EQ(std::string(block.begin(), block.end()), symbol.text + std::string(1, '\0'));
        // glimko takes that text as it takes a file holding a NUL: invalid data.
        const RunResult written =
            run_program(GLIMKO_PATH, {"2", "auto", "@cb", clipboard.file("again.bmp")}, in_folder);
        EXPECT_EQ(written.exit_code, 4) << written.err;
        EXPECT_NE(written.err.find("the clipboard's text holds a NUL byte"), std::string::npos) << written.err;
    }
}

}  // namespace
}  // namespace e2e

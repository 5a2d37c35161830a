// Real photos of printed Micro QR labels, and crops of them, from the shared
// pictures folder beside the repository (../shared/pictures/real; each
// subfolder's manifest.tsv gives every picture's expected texts): glimsa
// keeps reading the ones it reads today, each to one of its expected texts.
// bench/real/run prints the whole table beside zxing-cpp's.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

const std::filesystem::path REAL =
    std::filesystem::path(GLIM_TEST_DATA) / ".." / ".." / "shared" / "pictures" / "real";

struct MustRead {
    const char* folder;
    const char* file;
};

// The pictures glimsa reads now, by folder: a miss here is a fault. Add a
// picture here once a change reads it.
// clang-format off
constexpr std::array<MustRead, 18> MUST_READ = {{
    {"boofcv-crops", "image01_0.png"},
    {"boofcv-crops", "image01_1.png"},
    {"boofcv-crops", "image01_2.png"},
    {"boofcv-crops", "image01_3.png"},
    {"boofcv-crops", "image01_4.png"},
    {"boofcv-crops", "image01_5.png"},
    {"boofcv-crops", "image01_6.png"},
    {"boofcv-crops", "image02_0.png"},
    {"boofcv-crops", "image03_0.png"},
    {"boofcv-crops", "image03_1.png"},
    {"boofcv-crops", "image03_2.png"},
    {"boofcv-crops", "image03_3.png"},
    {"boofcv-crops", "image03_4.png"},
    {"boofcv-crops", "image03_5.png"},
    {"boofcv-crops", "image04_0.png"},
    {"boofcv-photos", "image01.jpg"},
    {"boofcv-photos", "image03.jpg"},
    {"boofcv-photos", "image04.jpg"},
}};
// clang-format on

// File name -> expected texts (hexadecimal bytes) of one folder's manifest.
std::map<std::string, std::vector<std::string>> read_manifest(const std::filesystem::path& folder) {
    std::map<std::string, std::vector<std::string>> expected;
    std::ifstream in(folder / "manifest.tsv");
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string file;
        std::string texts;
        std::getline(fields, file, '\t');
        std::getline(fields, texts, '\t');
        std::istringstream each(texts);
        std::string text;
        while (std::getline(each, text, ',')) expected[file].push_back(text);
    }
    return expected;
}

// The value of "key":"..." in one line of glimsa --json, or "".
std::string json_string(const std::string& record, const std::string& key) {
    const std::string lead = "\"" + key + "\":\"";
    const std::size_t at = record.find(lead);
    if (at == std::string::npos) return "";
    const std::size_t from = at + lead.size();
    return record.substr(from, record.find('"', from) - from);
}

TEST(RealPictures, TheOnesReadTodayKeepReading) {
    if (!std::filesystem::is_directory(REAL)) {
        GTEST_SKIP() << "no real pictures at " << REAL.lexically_normal()
                     << " (the shared pictures folder beside the repository)";
    }
    std::map<std::string, std::map<std::string, std::vector<std::string>>> manifests;
    for (const MustRead& picture : MUST_READ) {
        SCOPED_TRACE(std::string(picture.folder) + "/" + picture.file);
        const std::filesystem::path folder = REAL / picture.folder;
        if (manifests.count(picture.folder) == 0) manifests[picture.folder] = read_manifest(folder);
        const auto& expected = manifests[picture.folder][picture.file];
        ASSERT_FALSE(expected.empty()) << "not in the folder's manifest.tsv";
        const RunResult run =
            e2e::run_program(GLIMSA_PATH, {"--json", (folder / picture.file).string()});
        EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
        const std::string bytes = json_string(run.out, "bytes");
        EXPECT_NE(std::find(expected.begin(), expected.end(), bytes), expected.end())
            << "glimsa read " << run.out;
    }
}

}  // namespace

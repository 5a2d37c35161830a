// Reads on several threads at once, each thread with its own workspace, of
// different images (symbols of every size, a repaired one, a BMP file, noise
// and a blank page): every result equals the one a single thread gets. The
// tsan preset runs this under ThreadSanitizer.
#include "glim/glim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "library/drawn_plane.h"
#include "support/status_print.h"

namespace {

namespace fs = std::filesystem;
using library_test::draw_plane;
using library_test::noise_plane;
using library_test::OwnedPlane;

// Within a round the threads start at different images, since the start is t * 2 + round: 0, 2, 4
// and 6 in round 0. Four threads, eight rounds and nine images come to 288 reads.
constexpr int THREADS = 4;
constexpr int ROUNDS = 8;

// Compares status, symbol kind, corrections, slices and the text by content. Corners, angle and
// module size are left out.
bool same_result(const glim::ReadResult& a, const glim::ReadResult& b) {
    return a.status == b.status && a.version == b.version && a.ec_level == b.ec_level &&
           a.corrected == b.corrected && a.used_percent == b.used_percent && a.slices == b.slices &&
           a.text_view() == b.text_view();
}

// One image: a plane in memory, or (with `path` set) a BMP file.
struct Image {
    OwnedPlane plane;
    // A non-empty path makes read_image take the file; the plane is then left empty.
    std::string path;
};

glim::ReadStatus read_image(glim::Workspace& workspace, const Image& image, glim::ReadResult& result) {
    if (!image.path.empty()) return glim::read_file(workspace, image.path.c_str(), result);
    return glim::read(workspace, image.plane.view(), result);
}

glim::Symbol encoded(std::string_view text, glim::Mode mode, glim::Format format) {
    glim::Symbol symbol{};
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
    // returning a symbol cannot do. The test therefore runs on after a failed encode.
    EXPECT_EQ(glim::encode(text, mode, format, symbol), glim::WriteStatus::SUCCESS) << text;
    return symbol;
}

class LibraryThreads : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "glim-threads-XXXXXX").string();
        // mkdtemp writes the unique name over the trailing X's in place, so it needs a writable
        // string, and dir_ is taken from it afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

TEST_F(LibraryThreads, ConcurrentReadsGiveTheSingleThreadedResults) {
    using glim::Format;
    using glim::Mode;
    // The order counts: the checks below pick images by index, 3 being the repaired symbol, 6 the
    // noise, 7 the blank page and 8 the file.
    std::vector<Image> images;
    const auto add_plane = [&images](OwnedPlane plane) {
        images.push_back({std::move(plane), ""});
    };
    add_plane(draw_plane(encoded("31415", Mode::NUMERIC, Format::M1), 4, 3));
    add_plane(draw_plane(encoded("GLIM42", Mode::ALPHANUMERIC, Format::M2_L), 5, 2));
    add_plane(draw_plane(encoded("Reader!", Mode::BYTE, Format::M3_L), 7, 4));
    add_plane(draw_plane(encoded("CORRECT", Mode::ALPHANUMERIC, Format::M3_M), 6, 4,
                         {{14, 14}, {10, 5}}));
    add_plane(draw_plane(encoded("\x8a\xbf\x8e\x9a", Mode::KANJI, Format::M4_Q), 6, 3));
    // Grey levels, so that the reader goes through its slices.
    OwnedPlane grey = draw_plane(encoded("glim 01234", Mode::MIXED, Format::M4_L), 3, 4);
    for (std::uint8_t& pixel : grey.pixels) pixel = pixel != 0 ? 150 : 90;
    grey.two_level = false;
    add_plane(std::move(grey));
    add_plane(noise_plane(640, 480, 12345));
    OwnedPlane blank = noise_plane(200, 160, 1);
    std::fill(blank.pixels.begin(), blank.pixels.end(), 0);
    add_plane(std::move(blank));

    const glim::Symbol in_file = encoded("FILE 8", Mode::ALPHANUMERIC, Format::M3_M);
    std::vector<std::uint8_t> bmp(glim::bmp_size(in_file, {5, 8}));
    ASSERT_EQ(glim::render_bmp(in_file, {5, 8}, bmp), glim::WriteStatus::SUCCESS);
    const std::string path = (dir_ / "sym.bmp").string();
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before anything reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    images.push_back({{}, path});

    // One thread first; the symbols read and the others do not.
    const glim::WorkspacePtr workspace = glim::make_workspace();
    ASSERT_TRUE(workspace);
    std::vector<glim::ReadResult> expected(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const glim::ReadStatus status = read_image(*workspace, images[i], expected[i]);
        const bool symbol = i != 6 && i != 7;
        EXPECT_EQ(status == glim::ReadStatus::SUCCESS, symbol)
            << "image " << i << ": status " << glim::code(status);
    }
    EXPECT_EQ(expected[3].corrected, 2);
    // Noise yields no symbol, so the reader goes through 17 slices before it gives up.
    EXPECT_EQ(expected[6].slices, 17);
    EXPECT_EQ(expected[8].text_view(), "FILE 8");

    // Then every thread reads every image each round, each from its own
    // starting image, so that different images are read at the same time.
    std::vector<std::vector<glim::ReadResult>> results(THREADS);
    // Ints, not bools: std::vector<bool> packs neighbours into one word, and threads setting their
    // own flags would then race.
    std::vector<int> missing_workspaces(THREADS, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // t is captured by value because the loop changes it while threads run; the rest is shared
        // by reference.
        threads.emplace_back([&, t] {
            const glim::WorkspacePtr own = glim::make_workspace();
            if (!own) {
                // The failure is only recorded here and asserted on the main thread after the
                // join.
                missing_workspaces[t] = 1;
                return;
            }
            for (int round = 0; round < ROUNDS; ++round) {
                for (std::size_t k = 0; k < images.size(); ++k) {
                    // Thread 3 in round 7 is offset by 13, so with nine images its first read is
                    // image 4.
                    const std::size_t i =
                        (k + static_cast<std::size_t>(t * 2 + round)) % images.size();
                    glim::ReadResult result{};
                    (void)read_image(*own, images[i], result);
                    // results already has its four inner vectors, so a thread grows its own one
                    // and moves no other.
                    results[t].push_back(result);
                }
            }
        });
    }
    // Joining first makes the threads' writes visible to the checks below.
    for (std::thread& thread : threads) thread.join();

    for (int t = 0; t < THREADS; ++t) {
        ASSERT_EQ(missing_workspaces[t], 0);
        ASSERT_EQ(results[t].size(), ROUNDS * images.size());
        for (std::size_t n = 0; n < results[t].size(); ++n) {
            const int round = static_cast<int>(n / images.size());
            // Repeats the reading order to find the image behind entry n: for thread 3, n = 70 is
            // round 7, k = 7, and (7 + 13) % 9 is image 2.
            const std::size_t i =
                (n % images.size() + static_cast<std::size_t>(t * 2 + round)) % images.size();
            EXPECT_TRUE(same_result(results[t][n], expected[i]))
                << "thread " << t << ", round " << round << ", image " << i << ": status "
                << glim::code(results[t][n].status) << " text " << results[t][n].text_view();
        }
    }
}

}  // namespace

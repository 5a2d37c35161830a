// The locator's working record, shared by the finder search, the rotation
// estimate, the symbol frame and the sampling of one read attempt.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "locate/read_context.h"

namespace glim {

constexpr std::uint16_t MAX_CANDIDATES = 128;  // finder hits kept per direction
constexpr std::uint16_t MAX_RUNS = 128;        // runs kept per line, plus the closing run
// Entries after the closing run, so that the finder match may load whole
// vectors of runs past the last one.
constexpr std::uint16_t RUN_SLACK = 32;
constexpr std::uint16_t MAX_SEGMENTS = 4;
// The edge trace is indexed by row offset k from the finder's row, -1280..+1280.
constexpr std::int16_t TRACE_MARGIN = MAX_PLANE_HEIGHT;

// One scanned line of the finder search, least significant bit first:
// position p is bit p % 64 of word p / 64, so that an addition's carry runs
// along the line; a spare word follows the longest line. Bits past the
// line's last position are never looked at.
constexpr std::uint32_t LINE_WORDS = (std::max(MAX_PLANE_WIDTH, MAX_PLANE_HEIGHT) + 63) / 64;
using LineBits = std::array<std::uint64_t, LINE_WORDS + 1>;

// The finder search's working storage, owned by the caller's workspace: a
// column-major copy of the scan window for the column hits, row
// window_top + p of column x being position p of column_bits[x].
struct FinderScratch {
    alignas(16) std::array<LineBits, MAX_PLANE_WIDTH> column_bits;
    // 1: the copy is made with the portable vectors even where wider ones
    // run, for the checks that both give the same lines.
    std::uint8_t portable_lanes;
};

// One finder hit on one line. Row candidate: edges are x, centre_x the middle
// of the centre run, centre_y the row. Column candidate: edges are y, centre_x
// the column, centre_y the middle of the centre run.
struct FinderCandidate {
    std::uint16_t edge_first;
    std::uint16_t edge_last;
    std::uint16_t center_x;
    std::uint16_t center_y;
};

// A straight stretch of the traced edge, as row offsets.
struct EdgeSegment {
    std::int16_t first;
    std::int16_t last;
};

struct LocatorState {
    const std::uint8_t* bits;  // BinaryImage, rows of (bits_width + 7) / 8 bytes
    FinderScratch* finder_scratch;
    // The same rows as line words (row y from word y x line_row_words), where
    // the binarization's copy of them is at hand; nullptr otherwise. The
    // finder search then cuts whole rows in place.
    const std::uint64_t* line_rows;
    std::uint32_t line_row_words;
    std::uint16_t bits_width;
    std::uint16_t bits_height;
    std::uint16_t window_left;
    std::uint16_t window_top;
    std::uint16_t window_right;
    std::uint16_t window_bottom;

    std::array<FinderCandidate, MAX_CANDIDATES> row_candidates;
    std::uint16_t row_candidate_count;
    std::uint16_t row_group_start;
    std::uint16_t row_group_size;
    std::int16_t extent_x;

    std::array<FinderCandidate, MAX_CANDIDATES> column_candidates;
    std::uint16_t column_candidate_count;
    std::uint16_t column_group_start;
    std::uint16_t column_group_size;
    std::int16_t extent_y;

    // x of the finder's left edge at row offset k is edge_trace[k + TRACE_MARGIN];
    // 0 means no edge on that row.
    std::array<std::uint16_t, 2 * TRACE_MARGIN + 1> edge_trace;
    std::int16_t trace_first;
    std::int16_t trace_last;
    std::array<EdgeSegment, MAX_SEGMENTS> segments;
    std::uint16_t segment_count;

    std::int16_t origin_x;  // image point of frame point (0, 0)
    std::int16_t origin_y;
    std::int16_t finder_x;  // image centre of the finder
    std::int16_t finder_y;
    std::int16_t finder_width;
    std::int16_t dir_x;  // direction of the finder's edge, both >= 0
    std::int16_t dir_y;
    std::int32_t dir_length;   // 100 x |(dir_x, dir_y)|
    std::uint8_t dir_turn;     // 1 when the edge moves left going down
    std::uint8_t orientation;  // quarter turns 0..3
    std::int16_t finder_frame_x;
    std::int16_t finder_frame_y;

    std::uint16_t scan_line;
    std::uint16_t pattern_start;
    std::uint16_t pattern_end;
    std::uint16_t pattern_center;
    // Runs 0 .. run_count - 1; the entries after them hold no meaning.
    std::array<std::uint16_t, MAX_RUNS + 1 + RUN_SLACK> runs;
    std::uint16_t run_count;
};

}  // namespace glim

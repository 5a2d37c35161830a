// What finder_search.cpp and finder_search_avx2.cpp share: the run cut of a
// line, which both forms run, and the AVX2 kernels of the row load, the cut,
// the column copy and the finder match, called only when avx2_kernels() is
// true.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "locate/locator_state.h"

namespace glim {

// Cuts a line of `count` pixels into runs: words 0 .. (count + 63) / 64 - 1
// of `line`, whose bits past the line are never looked at. A run of colour C
// ends at the first position p whose pixel differs from C and either is the
// last one or is followed by a second such pixel: one pixel of the other
// colour is taken into the run. Without `exact_closing` the cut stops once 128 runs are
// stored and the rest of the line stands in for the closing run: the finder
// match never tests the closing run (it is r6 at most), so only the last line
// of a search, whose runs stay behind in the state, needs the true one.
//
// A dark event is a position where a dark run may begin (a dark pixel
// followed by another, or dark on the last position), a light event
// likewise; the run's colour at a position is that of the latest event at or
// before it, and a run ends wherever that colour changes. A word without an
// event of the other colour holds no boundary and is passed over at once.
// Otherwise the carry of an addition, which runs along the line, fills in
// the colour of the whole word: from a dark event it runs through every
// position up to the next light event, the colour at the end of the word
// before coming in as the carry. The boundaries are then read off with bit
// scans.

// The colour at each position of a word, from its dark and light events and
// the colour coming in from the word before (`dark`, 0 or 1): the carry of an
// addition enters at each dark event, and with the incoming colour, and stops
// at the first light event after it. A position without an event adds 1 and
// the carry, so its sum bit is clear exactly where a carry came in: there the
// colour is dark.
[[gnu::always_inline]] inline std::uint64_t run_colours(std::uint64_t dark_events,
                                                        std::uint64_t light_events,
                                                        std::uint64_t dark) {
    const std::uint64_t not_light = ~light_events;
    return dark_events | (not_light & ~(not_light + dark_events + dark));
}

// The cut itself, in two forms. With Counter void it is the portable one.
// Otherwise Counter::bit_count and Counter::trailing_zeros count a word's
// boundaries and find the next one in one instruction each,
// Counter::shift_in(a, b) is (a >> 1) | (b << 63) in one, the whole words
// whose boundaries all fit among the 128 are stored without a check per run,
// and the runs are left as their boundaries (each run's end), which the
// caller turns into lengths; the closing run is a length in both forms.
template <typename Counter>
[[gnu::always_inline]] inline void cut_line(const std::uint64_t* line, std::uint32_t count,
                                            LocatorState& s, bool exact_closing) {
    constexpr bool COUNTED = !std::is_void_v<Counter>;
    if (count == 0) {
        s.runs[0] = 0;
        s.run_count = 1;
        return;
    }
    const std::uint32_t words = (count + 63) / 64;
    std::uint16_t* const runs = s.runs.data();
    std::uint32_t run_count = 0;
    std::uint32_t run_start = 0;
    std::uint64_t dark = 0;  // 1: the colour at the end of the word before is dark
    bool going = true;
    // Word w, whose positions are those of `valid`, `last_bit` marking the
    // line's last position if the word holds it.
    auto cut_word = [&](std::uint32_t w, std::uint64_t following, std::uint64_t valid,
                        std::uint64_t last_bit) {
        const std::uint64_t a = line[w];
        const std::uint64_t next = (a >> 1) | (following << 63);
        const std::uint64_t dark_events = a & (next | last_bit) & valid;
        const std::uint64_t light_events = ~a & (~next | last_bit) & valid;
        if ((dark != 0 ? light_events : dark_events) == 0) return;
        const std::uint64_t colour = run_colours(dark_events, light_events, dark);
        std::uint64_t ends = colour ^ ((colour << 1) | dark);
        dark = colour >> 63;
        const std::uint32_t base = 64 * w;
        while (ends != 0) {
            const auto boundary = base + static_cast<std::uint32_t>(std::countr_zero(ends));
            if (run_count < MAX_RUNS) {
                runs[run_count] =
                    static_cast<std::uint16_t>(COUNTED ? boundary : boundary - run_start);
                ++run_count;
            } else if (!exact_closing) {
                going = false;
                return;
            } else {
                // Only the last boundary matters now: it opens the closing run.
                run_start = base + 63 - static_cast<std::uint32_t>(std::countl_zero(ends));
                return;
            }
            run_start = boundary;
            ends &= ends - 1;
        }
    };
    std::uint32_t w = 0;
    if constexpr (COUNTED) {
        // The whole words before the last, as long as their boundaries fit
        // among the 128: the same cut with nothing to mask and no early
        // test, since a word of one colour throughout is passed over first
        // and few others lack a boundary. The run start is needed only once
        // the word that overflows is reached, or at the line's end.
        const std::uint64_t* word = line;
        const std::uint64_t* const last_word = line + (words - 1);
        for (; word != last_word; ++word) {
            const std::uint64_t a = *word;
            if (a == std::uint64_t{0} - dark) continue;
            const std::uint64_t next = Counter::shift_in(a, word[1]);
            const std::uint64_t colour = run_colours(a & next, ~(a | next), dark);
            std::uint64_t ends = colour ^ ((colour << 1) | dark);
            const std::uint32_t boundaries = Counter::bit_count(ends);
            if (run_count + boundaries > MAX_RUNS) break;
            dark = colour >> 63;
            if (ends == 0) continue;
            std::uint16_t* out = runs + run_count;
            run_count += boundaries;
            const auto base = static_cast<std::uint32_t>(64 * (word - line));
            do {
                *out++ = static_cast<std::uint16_t>(base + Counter::trailing_zeros(ends));
                ends &= ends - 1;
            } while (ends != 0);
        }
        w = static_cast<std::uint32_t>(word - line);
        run_start = run_count != 0 ? runs[run_count - 1] : 0;
    }
    for (; w + 1 < words && going; ++w) {
        // A word of one colour throughout, the current run's, holds no boundary.
        if (line[w] == (dark != 0 ? ~std::uint64_t{0} : 0)) continue;
        cut_word(w, line[w + 1] & 1, ~std::uint64_t{0}, 0);
    }
    if (going) {
        const std::uint32_t used = count - 64 * (words - 1);  // 1 .. 64
        const std::uint64_t valid = used == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << used) - 1;
        cut_word(words - 1, 0, valid, std::uint64_t{1} << (used - 1));
    }
    // The closing run is always stored.
    runs[run_count] = static_cast<std::uint16_t>(count - run_start);
    s.run_count = static_cast<std::uint16_t>(run_count + 1);
}

// Bytes 0 .. 8 x words - 1 from `bytes` on as line words, 32 bytes at a
// time, each byte's bits turned round. Returns the first word left (words
// rounded down to a multiple of 4).
std::uint32_t turn_row_avx2(const std::uint8_t* bytes, std::uint64_t* out, std::uint32_t words);

// The runs of a line into the state, as cut_line cuts them.
void line_runs_avx2(const std::uint64_t* line, std::uint32_t count, LocatorState& s,
                    bool exact_closing);

// Columns 8 x first_byte .. width - 1 (first_byte a multiple of 16) of rows
// top .. top + height - 1 of the state's BinaryImage into the finder
// scratch's column-major copy, thirty-two rows at a time.
void transpose_window_avx2(const LocatorState& s, std::uint32_t top, std::uint32_t height,
                           std::uint32_t first_byte, std::uint32_t width);

// The first light run i (even) of the state's runs that opens a 1:1:3:1:1
// pattern, or -1, sixteen start positions at a time.
[[nodiscard]] std::int32_t first_match_avx2(const LocatorState& state);

// line_runs_avx2, then first_match_avx2 on its runs, in one call.
[[nodiscard]] std::int32_t line_match_avx2(const std::uint64_t* line, std::uint32_t count,
                                           LocatorState& s, bool exact_closing);

}  // namespace glim

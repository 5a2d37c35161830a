// The second chances as read_plane calls them, in their order, and what they
// share with the slice loop: the loop itself over a plane a pass chooses, and
// the notes the loop takes on its slices for the passes that come after it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "glim/status.h"
#include "locate/locator_state.h"
#include "locate/perspective.h"
#include "locate/read_context.h"
#include "picture/pixel_plane.h"
#include "read/read_image.h"
#include "read/read_tries.h"

namespace glim {

// Sets of slices, bit s for slice s of the loop's order.
constexpr std::uint32_t ALL_SLICES = (1u << SLICE_COUNT) - 1;
// The slices a pass over a plane of more than two levels binarizes: the five
// round the middle of the block range, where the loop reads most symbols.
constexpr std::uint32_t PASS_SLICE_SET = 0x1F;

// ---- The slice loop (read_image.cpp)

// The slices of `mask` in their order, over the context's plane, until one
// reads (a two-level plane: the first alone). A slice whose block thresholds
// match those of the slice binarized before it would give the same
// BinaryImage, so it takes that slice's status without a binarization or an
// attempt of its own. The slice loop (`loop`) records each slice's
// thresholds and status in the workspace, sets bit s of located_slices for
// each slice s that located a symbol, and takes the notes below. With
// `known_failures`, a slice whose thresholds match a recorded slice of the
// loop (which failed, and read every symbol this one could) takes its status
// too. The outcome is that of the last slice, its pass Pass::SLICES.
[[nodiscard]] SliceOutcome run_slices(ReadWorkspace& workspace, ReadContext context, bool two_level,
                                      std::uint32_t mask, std::span<char> text, SymbolInfo& info,
                                      const SliceHook* hook, bool loop, bool known_failures);

// ---- What the loop notes on its slices for the second chances

// Mirrored (mirrored.cpp): on a symbol the loop located but did not read,
// until one reads, the mirrored pass's tries on the same located symbol: the
// kept grids transposed (or, with `mirrored`, the grid sampled again from
// the direction (a, b) as it is). Text, summary, status and slice wait in
// the workspace's mirror_* fields.
void note_mirrored_tries(ReadWorkspace& workspace, LocatorState& state, std::int32_t a,
                         std::int32_t b, bool mirrored, const SampledTries& kept,
                         std::uint16_t slice);

// Format (format.cpp): on a located symbol whose format information is
// beyond repair, until one reads, the grids the loop sampled (and each
// transposed) decoded with every format their timing patterns allow. Text,
// summary and slice wait in the workspace's format_* fields.
void note_format_tries(ReadWorkspace& workspace, const SampledTries& kept, std::uint16_t slice);
// Perspective (perspective_pass.cpp): the perspective pass's tries on one
// slice's finder (from as much of it as the locator settled), each grid as
// sampled and then transposed, sound symbols only, until one reads; that one
// waits in the workspace's perspective_* fields.
void perspective_tries(const LocatorState& state, PerspectiveStart start, std::uint16_t slice,
                       ReadWorkspace& workspace);
// Oblique (oblique_pass.cpp): on one slice's finder that the rotation
// estimate could not direct, or whose direction gave no quarter turn or no
// grid that read, until one reads, the oblique fit's grids (the finder's
// ring fitted as a quadrilateral, its timing patterns followed:
// locate/oblique.h), each decoded as sampled and then transposed, sound
// symbols only; the read waits in the workspace's oblique_* fields. The
// inverted pass's plane (light on dark), the small-modules pass's enlarged
// planes (modules of 1.5 to 2 pixels across the slant) and the bands pass's
// other pairs of bands (a finder the clutter of the ground outnumbers) make
// the same tries; a pass that reads its planes with PASS_OBLIQUE names
// itself in the workspace's oblique_source (ObliqueSource, read_image.h).
// The place of a fitted grid that read: its corners in the try's BinaryImage
// (the plane's region, REGION_INSET in) taken to the plane's pixels, with the
// plane the passes read now; and that place handed to the read's record as
// its decoded grid.
[[nodiscard]] FittedPlace fitted_place(const ReadWorkspace& workspace, const GridCorners& corners,
                                       bool transposed);
void record_fitted_place(ReadWorkspace& workspace, const FittedPlace& place);

// OBLIQUE_FIT_LIMITS bounds the fits of each source, so that a busy
// picture's many unsettled finders cost little; none are made once the
// perspective tries read. The enlarged planes have the most: five slices
// at 2x and five at 3x.
constexpr std::array<std::uint16_t, 4> OBLIQUE_FIT_LIMITS = {6, 4, 8, 4};
void oblique_tries(const LocatorState& state, std::uint16_t slice, ReadWorkspace& workspace,
                   ObliqueSource source);

// Bands (bands.cpp): for a slice that failed with finder hits both ways, when
// other bands of them meet, its hits and (for the first BAND_SLICES of
// distinct thresholds) its BinaryImage kept. Changes the state's bands and
// finder, so it is the last use of the state.
void note_band_hits(ReadWorkspace& workspace, const ReadContext& context, LocatorState& state,
                    ReadStatus status);

// Edge (edge.cpp): on a slice whose row and column hits did not pair, on a
// plane too large for the edge pass's margin, the hits whose finder reaches
// the plane's edge (row hits at the top or bottom, column hits at the left
// or right), in the workspace's edge_spots.
void note_edge_spots(ReadWorkspace& workspace, const ReadContext& context,
                     const LocatorState& state);

// Small modules (small_modules.cpp): where a slice of the loop saw its
// finder (a located symbol, or a finder without a direction or a quarter
// turn), in the workspace's slice_spots, for the windows round finders on a
// plane too large to enlarge.
void note_finder_spot(ReadWorkspace& workspace, const ReadContext& context,
                      const LocatorState& state, ReadStatus status);

// Inverted (inverted.cpp): where a slice of the inverted pass saw a finder
// that did not read (a finder without a direction or a quarter turn), in the
// workspace's inverted_spots, for the inverted plane's windows.
void note_inverted_spot(ReadWorkspace& workspace, const ReadContext& context,
                        const LocatorState& state, ReadStatus status);
// And on such a slice, the perspective tries on the inverted plane (with
// PASS_PERSPECTIVE), until one reads; that one waits in the workspace's
// inverted_late_* fields.
void note_inverted_perspective(ReadWorkspace& workspace, const ReadContext& context,
                               const LocatorState& state, ReadStatus status);
// Bands (bands.cpp): on a slice of the inverted pass (with PASS_BANDS) whose
// finder search found hits both ways but no symbol, the other pairs of finder
// bands read at once on its bits, until one reads; that one waits in the
// workspace's inverted_late_* fields. Changes the state's bands and finder.
void note_inverted_bands(ReadWorkspace& workspace, const ReadContext& context, LocatorState& state,
                         ReadStatus status);

// ---- The second chances, in read_plane's order

// Each runs after the slice loop failed, reads sound symbols only, and on a
// read (SUCCESS) leaves the text and summary in the workspace's pass_text
// and pass_info; the outcome names the pass. One that does not apply to the
// plane gives FINDER_NOT_FOUND with no slices.
using SecondChance = SliceOutcome (*)(ReadWorkspace& workspace, const PlaneView& plane,
                                      const SliceHook* hook);

// holes.cpp: a two-level plane with its small light holes closed.
[[nodiscard]] SliceOutcome run_holes(ReadWorkspace& workspace, const PlaneView& plane,
                                     const SliceHook* hook);
// mirrored.cpp: the loop's located slices, the grid transposed.
[[nodiscard]] SliceOutcome run_mirrored(ReadWorkspace& workspace, const PlaneView& plane,
                                        const SliceHook* hook);
// inverted.cpp: light on dark, the plane's darkness turned over.
[[nodiscard]] SliceOutcome run_inverted(ReadWorkspace& workspace, const PlaneView& plane,
                                        const SliceHook* hook);
// dark_areas.cpp: flat blocks take their neighbours' threshold.
[[nodiscard]] SliceOutcome run_dark_areas(ReadWorkspace& workspace, const PlaneView& plane,
                                          const SliceHook* hook);
// small_modules.cpp: the plane enlarged 2x and 3x, windows round finders,
// tiny finders, and a two-level plane smoothed.
[[nodiscard]] SliceOutcome run_small_modules(ReadWorkspace& workspace, const PlaneView& plane,
                                             const SliceHook* hook);
// perspective_pass.cpp: the loop's finders, the grid fitted to a slant.
[[nodiscard]] SliceOutcome run_perspective(ReadWorkspace& workspace, const PlaneView& plane,
                                           const SliceHook* hook);
// bands.cpp: the loop's kept slices, finder bands past the largest two.
[[nodiscard]] SliceOutcome run_bands(ReadWorkspace& workspace, const PlaneView& plane,
                                     const SliceHook* hook);
// inverted.cpp, the last chances (pass Pass::INVERTED): a window round the
// inverted pass's first finder; then the inverted plane with the dark-areas
// rule.
[[nodiscard]] SliceOutcome run_inverted_windows(ReadWorkspace& workspace, const PlaneView& plane,
                                                const SliceHook* hook);
[[nodiscard]] SliceOutcome run_inverted_dark_areas(ReadWorkspace& workspace, const PlaneView& plane,
                                                   const SliceHook* hook);

// edge.cpp: the plane inside a light margin, as it is and turned over, for a
// symbol cut at its border or touching the picture's edge.
[[nodiscard]] SliceOutcome run_edge(ReadWorkspace& workspace, const PlaneView& plane,
                                    const SliceHook* hook);

// small_modules.cpp, last (pass PASS_INVERTED): light on dark and of small
// modules, the plane turned over and enlarged 2x and 3x.
[[nodiscard]] SliceOutcome run_inverted_small(ReadWorkspace& workspace, const PlaneView& plane,
                                              const SliceHook* hook);

// turned.cpp: the plane turned by a half and by either quarter turn (and
// turned over), where a slice found a finder it could not settle.
[[nodiscard]] SliceOutcome run_turned(ReadWorkspace& workspace, const PlaneView& plane,
                                      const SliceHook* hook);

// format.cpp: the loop's grids whose format information was beyond
// repair, read with every format their timing patterns allow.
[[nodiscard]] SliceOutcome run_format(ReadWorkspace& workspace, const PlaneView& plane,
                                      const SliceHook* hook);

// inverted.cpp, after all (pass Pass::INVERTED): the inverted pass's late
// reads, its slices' finders fitted to a slant and their other finder bands.
[[nodiscard]] SliceOutcome run_inverted_late(ReadWorkspace& workspace, const PlaneView& plane,
                                             const SliceHook* hook);

// turned.cpp, after all: a small picture's turned views enlarged 3x, where a
// slice found a finder it could not settle.
[[nodiscard]] SliceOutcome run_turned_enlarged(ReadWorkspace& workspace, const PlaneView& plane,
                                               const SliceHook* hook);

// edge.cpp, after all: on a plane too large for a margin, a window round
// each finder the loop saw against the plane's edge, inside a light margin.
[[nodiscard]] SliceOutcome run_edge_windows(ReadWorkspace& workspace, const PlaneView& plane,
                                            const SliceHook* hook);

// edge.cpp, after all: a small plane inside its light margin enlarged 3x, as
// it is and turned over, for a small picture cut round its symbol.
[[nodiscard]] SliceOutcome run_edge_enlarged(ReadWorkspace& workspace, const PlaneView& plane,
                                             const SliceHook* hook);

// oblique_pass.cpp, after all the others: the oblique fit's grids of the loop's
// unsettled finders, a symbol seen at a steep slant.
[[nodiscard]] SliceOutcome run_oblique(ReadWorkspace& workspace, const PlaneView& plane,
                                       const SliceHook* hook);

}  // namespace glim

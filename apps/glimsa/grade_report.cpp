// glimsa --grade: the library's grade of each image, written as a table of
// value, letter and numeric grade per parameter, or as JSON lines.
#include "glimsa/grade_report.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "common/atomic_file.h"
#include "common/console.h"
#include "common/messages.h"
#include "glimsa/json_report.h"

namespace glim {

namespace {

// Grades the images one after another and prints each result at once, as a table or as one JSON
// object per line. run_grade drives the run: it grades each image into its own array entry, has
// put_table or put_json print that entry, and draws the optional picture before the workspace goes
// to another image. The array outlives the loop because the grade over several scans is computed
// from all its entries. A failed image does not stop the loop; the first failure is kept and
// returned. The put_ helpers format into stack buffers and pass the bytes to put_bytes.
void put_format(const char* format, double a, double b = 0) {
    char line[160];
    const int length = std::snprintf(line, sizeof line, format, a, b);
    if (length > 0) put_bytes(std::string_view(line, static_cast<std::size_t>(length)));
}

// A parameter's value as the table shows it: a percentage, a count or a
// fraction; "-" where it was not measured.
void put_value(char* out, std::size_t size, GradeParameter p, double value) {
    // NaN marks a value that was not measured. It is tested first: the number formats would print
    // it as nan, and DECODE would take it for a pass, since NaN is unequal to 0.
    if (std::isnan(value)) {
        std::snprintf(out, size, "-");
        return;
    }
    switch (p) {
        case GradeParameter::SYMBOL_CONTRAST:
            std::snprintf(out, size, "%.1f%%", value);
            break;
        case GradeParameter::DECODE:
            std::snprintf(out, size, "%s", value != 0 ? "pass" : "fail");
            break;
        case GradeParameter::FIXED_PATTERN_DAMAGE:
        case GradeParameter::FORMAT_INFORMATION:
            std::snprintf(out, size, "%.0f", value);
            break;
        default:
            std::snprintf(out, size, "%.3f", value);
            break;
    }
}

// Without a grid only the DECODE row carries a real value and grade; the other rows keep their
// place but show "-", "-" and 0.0, whatever the result holds for them.
void put_table(const GradeResult& result) {
    if (result.way == GradeWay::NO_GRID) {
        put_bytes(
            "  (no grid to measure over: read by a second chance on a view of its own,\n"
            "  or in a window of a picture beyond the plane; the parameters are not measured)\n");
    }
    for (std::uint16_t i = 0; i < GRADE_PARAMETERS; ++i) {
        const auto p = static_cast<GradeParameter>(i);
        const ParameterGrade& g = result.parameters[i];
        char value[48];
        if (result.way == GradeWay::NO_GRID && p != GradeParameter::DECODE) {
            std::snprintf(value, sizeof value, "-");
        } else {
            put_value(value, sizeof value, p, g.value);
        }
        char line[160];
        const std::string_view name = parameter_name(p);
        // The name takes 26 columns and the value 10, so the letter stands in column 37, as it
        // does after the "%-36s" of the overall line. The name's length is passed along because a
        // string_view need not end in NUL. Multiplying by 1.0 turns the small integer grade into
        // the double that %.1f expects: 3 prints as 3.0.
        const int length = std::snprintf(
            line, sizeof line, "%-26.*s%-10s%c %.1f\n", static_cast<int>(name.size()), name.data(),
            value,
            result.way == GradeWay::NO_GRID && p != GradeParameter::DECODE ? '-'
                                                                           : grade_letter(g.grade),
            result.way == GradeWay::NO_GRID && p != GradeParameter::DECODE ? 0.0 : g.grade * 1.0);
        if (length > 0) put_bytes(std::string_view(line, static_cast<std::size_t>(length)));
    }
    if (result.way == GradeWay::GRADED) {
        // One missing axis is enough to print the dash for both.
        if (std::isnan(result.print_growth_x) || std::isnan(result.print_growth_y)) {
            put_bytes("print growth              -         (not graded)\n");
        } else {
            // The plus flag keeps the sign visible either way: 0.05 prints as +0.050 and -0.1 as
            // -0.100.
            put_format("print growth              %+.3f %+.3f (not graded)\n",
                       result.print_growth_x, result.print_growth_y);
        }
    }
    char line[80];
    const int length = std::snprintf(line, sizeof line, "%-36s%c %.1f\n", "overall",
                                     grade_letter(result.overall), result.overall * 1.0);
    if (length > 0) put_bytes(std::string_view(line, static_cast<std::size_t>(length)));
}

// JSON has no NaN, so an unmeasured value becomes null. Others keep four significant digits:
// 0.123456 gives 0.1235. Pass false for `comma` on the first member of an object. The name goes
// out unescaped and must need no escaping.
void put_json_number(const char* name, double value, bool comma = true) {
    char field[96];
    const int length =
        std::isnan(value)
            ? std::snprintf(field, sizeof field, "%s\"%s\":null", comma ? "," : "", name)
            : std::snprintf(field, sizeof field, "%s\"%s\":%.4g", comma ? "," : "", name, value);
    if (length > 0) put_bytes(std::string_view(field, static_cast<std::size_t>(length)));
}

// Writes two members, the letter under `name` and the number under `name` with _numeric added.
// Both start with a comma, so another member must come before them in the object.
void put_json_grade(const char* name, std::uint8_t grade) {
    char field[96];
    const int length = std::snprintf(field, sizeof field, ",\"%s\":\"%c\",\"%s_numeric\":%.1f",
                                     name, grade_letter(grade), name, grade * 1.0);
    if (length > 0) put_bytes(std::string_view(field, static_cast<std::size_t>(length)));
}

void put_json(const char* image, std::uint16_t status, const GradeResult& result) {
    put_bytes("{\"file\":");
    put_json_string(image);
    put_json_number("status", status);
    put_bytes(",\"graded\":");
    put_bytes(result.way == GradeWay::GRADED ? "true" : "false");
    // After a failed read the text member is left out altogether, not written as null.
    if (status == 0) {
        put_bytes(",\"text\":");
        put_json_text(result.read);
    }
    for (std::uint16_t i = 0; i < GRADE_PARAMETERS; ++i) {
        const auto p = static_cast<GradeParameter>(i);
        std::string_view name = parameter_name(p);
        char key[48];
        std::size_t k = 0;
        // Turns a parameter's name into a key by replacing spaces and hyphens: "a b-c" would
        // become "a_b_c".
        for (const char c : name) key[k++] = c == ' ' || c == '-' ? '_' : c;
        key[k] = '\0';
        put_bytes(",\"");
        put_bytes(std::string_view(key, k));
        put_bytes("\":{");
        // The same rule as in the table: without a grid only DECODE is real. NAN is passed for the
        // others so that put_json_number writes null, and their grades are null too.
        const bool shown = result.way != GradeWay::NO_GRID || p == GradeParameter::DECODE;
        put_json_number("value", shown ? result.parameters[i].value : NAN, false);
        if (shown) {
            put_json_grade("grade", result.parameters[i].grade);
        } else {
            put_bytes(",\"grade\":null,\"grade_numeric\":null");
        }
        put_bytes("}");
    }
    // These members appear only for a graded image, so a reader of the records must not count on
    // them.
    if (result.way == GradeWay::GRADED) {
        put_bytes(",\"print_growth\":{");
        put_json_number("x", result.print_growth_x, false);
        put_json_number("y", result.print_growth_y);
        put_bytes("}");
        put_json_number("global_threshold", result.global_threshold);
        put_json_number("module_pixels", result.module_pixels);
        put_json_number("aperture_pixels", result.aperture_pixels);
    }
    put_json_grade("overall", result.overall);
    put_bytes("}\n");
}

}  // namespace

// Bad arguments and lack of memory return before anything is printed. After that every image is
// graded and printed, and the outcome tells of the first failure only.
GradeRun run_grade(const char* const* images, int count, const GradeSettings& settings) {
    if (count == 0) {
        return {app::COMMAND_PARAMETER_ERROR, app::COMMAND_PARAMETER_ERROR, nullptr,
                "no image given"};
    }
    // The loop writes every picture to this one path, so a second image would overwrite the first
    // one's picture.
    if (settings.picture != nullptr && count != 1) {
        return {app::COMMAND_PARAMETER_ERROR, app::COMMAND_PARAMETER_ERROR, settings.picture,
                "--grade-image takes one image"};
    }
    const WorkspacePtr workspace = make_workspace();
    // The nothrow form gives a null pointer when memory runs out, which is tested below together
    // with the workspace.
    const std::unique_ptr<GradeResult[]> scans(new (std::nothrow)
                                                   GradeResult[static_cast<std::size_t>(count)]);
    if (!workspace || !scans) {
        const std::uint16_t no_memory = code(ReadStatus::SYSTEM_ERROR);
        return {no_memory, no_memory, nullptr, english(ReadStatus::SYSTEM_ERROR)};
    }
    GradeRun run{0, 0, nullptr, {}};
    for (int i = 0; i < count; ++i) {
        GradeResult& result = scans[static_cast<std::size_t>(i)];
        const ReadStatus status = grade_file(*workspace, images[i], result, settings.options);
        // The test of run.status keeps the first failure; later ones still show in their own
        // output.
        if (status != ReadStatus::SUCCESS && run.status == 0) {
            run = {code(status), code(status), images[i], english(status)};
        }
        if (settings.json) {
            put_json(images[i], code(status), result);
        } else {
            if (count > 1) {
                put_bytes(images[i]);
                put_bytes(":\n");
            }
            put_table(result);
        }
        // An image that was not graded gets no picture, and that alone is not reported as a
        // picture error.
        if (settings.picture != nullptr && result.way == GradeWay::GRADED) {
            std::uint32_t size = 0;
            // Starts with 1 MiB. If that is too short, `size` holds the length needed, and the
            // picture is drawn once more into a buffer of that length.
            std::vector<std::uint8_t> png(1u << 20);
            WriteStatus drawn = grade_picture_png(*workspace, result, png, size);
            if (drawn == WriteStatus::OUTPUT_TOO_SHORT) {
                png.resize(size);
                drawn = grade_picture_png(*workspace, result, png, size);
            }
            // Writes `size` bytes, not the whole vector, which may be longer than the picture.
            // When drawing failed, the file is not touched.
            if (drawn != WriteStatus::SUCCESS ||
                write_output_file(settings.picture, {png.data(), size}) != OutputResult::WRITTEN) {
                // An earlier failure keeps its place; the lost picture counts only when all went
                // well before it.
                if (run.status == 0) {
                    run = {app::TEXT_FILE_ERROR, app::TEXT_FILE_ERROR, settings.picture,
                           "the grade picture could not be written"};
                }
            }
        }
    }
    // The span covers all `count` entries, those of failed images included.
    if (count > 1) {
        const double mean =
            scans_grade(std::span<const GradeResult>(scans.get(), static_cast<std::size_t>(count)));
        if (settings.json) {
            // The count goes through put_format as a double and prints without decimals. This
            // piece ends inside the letter's opening quote, which the last piece closes.
            put_format("{\"scans\":%.0f,\"symbol_grade\":\"", count);
            const char letter[2] = {mean_grade_letter(mean), '\0'};
            put_bytes(letter);
            put_format("\",\"symbol_grade_numeric\":%.1f}\n", mean);
        } else {
            // Padding the label to 36 columns lines its letter up with the tables above: "symbol
            // grade (3 scans)" is 22 characters and gets 14 spaces.
            char label[40];
            std::snprintf(label, sizeof label, "symbol grade (%d scans)", count);
            char line[96];
            const int length = std::snprintf(line, sizeof line, "%-36s%c %.1f\n", label,
                                             mean_grade_letter(mean), mean);
            if (length > 0) put_bytes(std::string_view(line, static_cast<std::size_t>(length)));
        }
    }
    return run;
}

}  // namespace glim

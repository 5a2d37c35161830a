// JPEG files through libjpeg-turbo: baseline, progressive and greyscale,
// decoded to RGB or grey rows and then darkness. The size in the frame
// header is checked before decoding starts; errors and warnings alike end
// the decode through longjmp, so a damaged file is never passed on in part,
// and nothing reaches the console.
#include <cstddef>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jerror.h>
#include <jpeglib.h>

#include <array>
#include <csetjmp>
#include <memory>
#include <new>

#include "glim/status.h"
#include "picture/image_acquisition.h"
#include "picture/image_decoders.h"

namespace glim {

// One decode, kept in the caller's frame (or a JpegRows), outside the
// function that calls setjmp.
struct JpegJob {
    jpeg_error_mgr errors;  // first, so that the library's pointer is the job's
    jpeg_progress_mgr progress;
    jpeg_decompress_struct info;
    std::jmp_buf jump;
    ReadStatus failure;
    std::array<std::uint8_t, MAX_PLANE_WIDTH * 3> row;
    std::unique_ptr<std::uint8_t[]> wide_row;  // a large picture's row, MAX_PICTURE_SIDE x 3 bytes
    std::span<const std::uint8_t> source;      // the file's bytes
    bool large;  // beyond the plane: memory libjpeg cannot have is FILE_SIZE_OVER, as for the rows
    // The blocks the scans have decoded, counted an iMCU row at a time.
    std::uint64_t visits;
    std::uint64_t visit_limit;
    int visit_scan;  // the scan and iMCU row last counted
    JDIMENSION visit_row;
};

namespace {

// Memory libjpeg may take beside the output rows (a progressive picture
// keeps its coefficients: 1920 x 1280 x 3 x 2 bytes, about 15 MB). A picture
// larger than the plane may take its coefficients' room beside that.
constexpr long MEMORY_LIMIT = 64L << 20;
constexpr long COEFFICIENT_BYTES_PER_PIXEL = 3 * 2;
// A progressive file of more scans than this is taken as damaged: each scan
// passes over the whole picture.
constexpr int MAX_SCANS = 500;
// The work of the scans is held to a budget of blocks decoded, summed over
// the scans (a scan of one component visits that component's blocks): as
// many full passes over the picture's blocks as FULL_PASSES (far more than
// an encoder's progression makes), and never less than MAX_SCANS full-colour
// scans of a picture the size of the plane. A file whose scans would pass
// it is taken as damaged, before its later scans are decoded.
constexpr std::uint64_t FULL_PASSES = 20;
constexpr std::uint64_t PLANE_BLOCK_VISITS =
    std::uint64_t{MAX_SCANS} * (MAX_PLANE_WIDTH / 8) * (MAX_PLANE_HEIGHT / 8) * 3;
// Bytes of one block of coefficients a progressive picture keeps.
constexpr std::uint64_t COEFFICIENT_BLOCK_BYTES = 64 * 2;
// The coarsest DCT scaling tried for the reduced read: 1/8, each block's
// mean alone.
constexpr unsigned LARGEST_REDUCTION = 8;

// The largest of 1/2, 1/4 and 1/8 at which a width x height picture, its
// sides rounded up, still covers its reduced plane, so that the area
// reduction takes it the rest of the way; 1 when even 1/2 does not.
unsigned dct_reduction(std::uint32_t width, std::uint32_t height) {
    const ReducedSize plane = reduced_size(width, height);
    for (unsigned reduction = LARGEST_REDUCTION; reduction > 1; reduction /= 2) {
        if ((width + reduction - 1) / reduction >= plane.width &&
            (height + reduction - 1) / reduction >= plane.height)
            return reduction;
    }
    return 1;
}

[[noreturn]] void fail(j_common_ptr info, ReadStatus status) {
    auto* job = reinterpret_cast<JpegJob*>(info->err);
    job->failure = status;
    std::longjmp(job->jump, 1);
}

[[noreturn]] void on_error(j_common_ptr info) {
    // A data source that runs dry reports its end as JERR_INPUT_EOF.
    const int code = info->err->msg_code;
    const bool no_memory = code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE;
    const bool large = reinterpret_cast<JpegJob*>(info->err)->large;
    fail(info, code == JERR_INPUT_EOF || (large && no_memory) ? ReadStatus::FILE_SIZE_OVER
                                                              : ReadStatus::IMAGE_DATA_DAMAGED);
}

// Level -1 is a warning about the data: the memory source's premature end
// (it would insert an end marker and go on) or corrupt data. Either ends the
// decode; trace messages (level 0 and up) are ignored.
void on_message(j_common_ptr info, int level) {
    if (level >= 0) return;
    fail(info, info->err->msg_code == JWRN_JPEG_EOF ? ReadStatus::FILE_SIZE_OVER
                                                    : ReadStatus::IMAGE_DATA_DAMAGED);
}

void on_output(j_common_ptr) {}

[[noreturn]] void fail_decode(jpeg_decompress_struct& info) {
    fail(reinterpret_cast<j_common_ptr>(&info), ReadStatus::IMAGE_DATA_DAMAGED);
}

// Called before each iMCU row the decoder takes in (and each row it gives
// out): the scans and the blocks they decoded so far against the budget.
void on_progress(j_common_ptr info) {
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > MAX_SCANS) fail(info, ReadStatus::IMAGE_DATA_DAMAGED);
    auto* job = reinterpret_cast<JpegJob*>(info->err);
    if (decompress->input_scan_number == job->visit_scan &&
        decompress->input_iMCU_row == job->visit_row)
        return;
    job->visit_scan = decompress->input_scan_number;
    job->visit_row = decompress->input_iMCU_row;
    if (decompress->comps_in_scan == 1) {
        const jpeg_component_info* component = decompress->cur_comp_info[0];
        job->visits += std::uint64_t{component->width_in_blocks} * component->v_samp_factor;
    } else {
        job->visits += std::uint64_t{decompress->MCUs_per_row} * decompress->blocks_in_MCU;
    }
    if (job->visits > job->visit_limit) fail(info, ReadStatus::IMAGE_DATA_DAMAGED);
}

// The blocks of all the picture's components.
std::uint64_t picture_blocks(const jpeg_decompress_struct& info) {
    std::uint64_t blocks = 0;
    for (int c = 0; c < info.num_components; ++c) {
        blocks +=
            std::uint64_t{info.comp_info[c].width_in_blocks} * info.comp_info[c].height_in_blocks;
    }
    return blocks;
}

// The error handlers, the progress monitor and the budget, before the decode starts.
void prepare(JpegJob& job) {
    job.info.err = jpeg_std_error(&job.errors);
    job.errors.error_exit = on_error;
    job.errors.emit_message = on_message;
    job.errors.output_message = on_output;
    job.progress.progress_monitor = on_progress;
    job.failure = ReadStatus::SUCCESS;
    job.visit_limit = UINT64_MAX;
    job.visit_scan = -1;
}

// The budget of block visits for a picture of `blocks` blocks.
std::uint64_t visit_limit(std::uint64_t blocks) {
    return FULL_PASSES * blocks > PLANE_BLOCK_VISITS ? FULL_PASSES * blocks : PLANE_BLOCK_VISITS;
}

// Memory libjpeg may have for a large picture's decode.
long large_memory(const jpeg_decompress_struct& info) {
    return MEMORY_LIMIT + COEFFICIENT_BYTES_PER_PIXEL * static_cast<long>(info.image_width) *
                              static_cast<long>(info.image_height);
}

// A large picture's decoded row (blue first, or grey) as darkness.
void large_row_darkness(const std::uint8_t* row, std::uint8_t* out, std::size_t width, bool grey) {
    if (!grey) {
        convert_row_24(row, out, width);
        return;
    }
    for (std::size_t x = 0; x < width; ++x) out[x] = pixel_darkness(row[x], row[x], row[x]);
}

// libjpeg's part: header, size check, all rows into the plane. 0 or the failure.
ReadStatus decode_jpeg(JpegJob& job, const DarknessTarget& target) {
    jpeg_decompress_struct& info = job.info;
    prepare(job);
    if (setjmp(job.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return job.failure;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = MEMORY_LIMIT;
    info.progress = &job.progress;
    jpeg_mem_src(&info, job.source.data(), static_cast<unsigned long>(job.source.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) fail_decode(info);
    if (!target.takes(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return ReadStatus::FILE_SIZE_OVER;
    }
    const bool large = info.image_width > MAX_PLANE_WIDTH || info.image_height > MAX_PLANE_HEIGHT;
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    const std::uint64_t blocks = picture_blocks(info);
    job.visit_limit = visit_limit(blocks);
    if (!grey && info.num_components != 3) {  // CMYK and YCCK are not read
        jpeg_destroy_decompress(&info);
        return ReadStatus::FILE_NAME_ERROR;
    }
    // A large picture's colour rows come blue first, for the vector conversion
    // of BMP rows (the same darkness, pixel for pixel).
    info.out_color_space = grey ? JCS_GRAYSCALE : large ? JCS_EXT_BGR : JCS_RGB;
    std::uint8_t* row_bytes = job.row.data();
    std::uint8_t* darkness = target.plane.pixels.data();
    job.large = large;
    if (large) {
        info.mem->max_memory_to_use = large_memory(info);
        // The reduced read first takes the picture decoded smaller in the
        // DCT, at a fraction of the full decode's work and memory; the full
        // resolution is decoded again from the file's bytes only when the windows
        // need it.
        const unsigned reduction =
            target.reduced_first && target.large != nullptr && !target.large->full_resolution
                ? dct_reduction(info.image_width, info.image_height)
                : 1;
        if (reduction > 1) {
            info.scale_num = 1;
            info.scale_denom = reduction;
        }
        jpeg_calc_output_dimensions(&info);
        job.wide_row.reset(new (std::nothrow) std::uint8_t[std::size_t{info.output_width} * 3]);
        // A progressive picture keeps every block's coefficients until its last scan.
        const std::uint64_t coefficients =
            jpeg_has_multiple_scans(&info) ? blocks * COEFFICIENT_BLOCK_BYTES : 0;
        if (!job.wide_row) {
            darkness = nullptr;
        } else if (reduction > 1) {
            darkness = target.reduced_rows(info.image_width, info.image_height, info.output_width,
                                           info.output_height, reduction, job.source, coefficients);
        } else {
            darkness = target.rows(info.image_width, info.image_height, coefficients);
        }
        if (darkness == nullptr) {
            jpeg_destroy_decompress(&info);
            return ReadStatus::FILE_SIZE_OVER;
        }
        row_bytes = job.wide_row.get();
    }
    jpeg_start_decompress(&info);
    const std::size_t width = info.output_width;
    while (info.output_scanline < info.output_height) {
        const std::size_t y = info.output_scanline;
        JSAMPROW row = row_bytes;
        if (jpeg_read_scanlines(&info, &row, 1) != 1) fail_decode(info);
        std::uint8_t* out = darkness + y * width;
        if (large) {
            large_row_darkness(row_bytes, out, width, grey);
            continue;
        }
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t* p = row_bytes + (grey ? x : 3 * x);
            out[x] = grey ? pixel_darkness(p[0], p[0], p[0]) : pixel_darkness(p[2], p[1], p[0]);
        }
    }
    jpeg_finish_decompress(&info);
    target.finish(info.output_width, info.output_height, grey ? 8 : 24);
    jpeg_destroy_decompress(&info);
    return ReadStatus::SUCCESS;
}

}  // namespace

JpegRows::JpegRows() = default;

JpegRows::~JpegRows() {
    if (created_) jpeg_destroy_decompress(&job_->info);
}

ReadStatus JpegRows::open(std::span<const std::uint8_t> bytes) {
    if (job_ || failed_) return ReadStatus::SYSTEM_ERROR;
    job_.reset(new (std::nothrow) JpegJob{});
    if (!job_) return ReadStatus::SYSTEM_ERROR;
    JpegJob& job = *job_;
    jpeg_decompress_struct& info = job.info;
    job.source = bytes;
    job.large = true;
    prepare(job);
    if (setjmp(job.jump) != 0) {
        failed_ = true;
        return job.failure;
    }
    jpeg_create_decompress(&info);
    created_ = true;
    info.mem->max_memory_to_use = MEMORY_LIMIT;
    info.progress = &job.progress;
    jpeg_mem_src(&info, job.source.data(), static_cast<unsigned long>(job.source.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) fail_decode(info);
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > MAX_PICTURE_SIDE ||
        info.image_height > MAX_PICTURE_SIDE) {
        failed_ = true;
        return ReadStatus::FILE_SIZE_OVER;
    }
    if (!grey && info.num_components != 3) {
        failed_ = true;
        return ReadStatus::FILE_NAME_ERROR;
    }
    const std::uint64_t blocks = picture_blocks(info);
    job.visit_limit = visit_limit(blocks);
    info.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    info.mem->max_memory_to_use = large_memory(info);
    jpeg_calc_output_dimensions(&info);
    job.wide_row.reset(new (std::nothrow) std::uint8_t[std::size_t{info.output_width} * 3]);
    if (!job.wide_row) {
        failed_ = true;
        return ReadStatus::FILE_SIZE_OVER;
    }
    kept_ = jpeg_has_multiple_scans(&info) ? blocks * COEFFICIENT_BLOCK_BYTES : 0;
    jpeg_start_decompress(&info);
    width_ = info.output_width;
    height_ = info.output_height;
    return ReadStatus::SUCCESS;
}

ReadStatus JpegRows::read(std::uint8_t* out, std::uint32_t count) {
    if (!job_ || failed_ || width_ == 0) return ReadStatus::SYSTEM_ERROR;
    JpegJob& job = *job_;
    jpeg_decompress_struct& info = job.info;
    if (count > info.output_height - info.output_scanline) {
        failed_ = true;
        return ReadStatus::FILE_SIZE_OVER;
    }
    if (setjmp(job.jump) != 0) {
        failed_ = true;
        return job.failure;
    }
    const bool grey = info.out_color_space == JCS_GRAYSCALE;
    std::uint8_t* const row_bytes = job.wide_row.get();
    for (std::uint32_t k = 0; k < count; ++k) {
        JSAMPROW row = row_bytes;
        if (jpeg_read_scanlines(&info, &row, 1) != 1) fail_decode(info);
        large_row_darkness(row_bytes, out + std::size_t{k} * width_, width_, grey);
    }
    return ReadStatus::SUCCESS;
}

ReadStatus read_jpeg(std::span<const std::uint8_t> bytes, const DarknessTarget& target) {
    const std::unique_ptr<JpegJob> job(new (std::nothrow) JpegJob{});
    if (!job) return ReadStatus::SYSTEM_ERROR;
    job->source = bytes;
    return decode_jpeg(*job, target);
}

}  // namespace glim

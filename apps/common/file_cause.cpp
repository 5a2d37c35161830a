// The causes behind a file the programs could not use: the system's answer
// for the name (errno of an open, a stat of the name and its folder), and the
// first bytes of a file glimsa refused, matched against the signatures of
// the picture and document formats people hand it.
#include "common/file_cause.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "glim/read.h"

namespace glim {

namespace {

// What glimsa reads, for the causes that name another format.
constexpr std::string_view READABLE = "it reads BMP, PNG, JPEG, WebP, PGM and PPM";

void set(CauseText& cause, std::string_view text) {
    set_cause(cause, text);
}

// Formats into the cause's own array; arguments reach snprintf by value, so a string_view has to
// be passed as an int length and a pointer for "%.*s".
template <typename... Values>
void set_formatted(CauseText& cause, const char* format, Values... values) {
    // snprintf returns the length the whole text would have had, not what fitted. With an array of
    // 100 bytes, a return of 130 is stored as length 99, the last byte holding the NUL. A return
    // of 0 or less leaves the cause empty.
    const int length = std::snprintf(cause.text.data(), cause.text.size(), format, values...);
    if (length <= 0) {
        cause.length = 0;
        return;
    }
    const auto size = static_cast<std::size_t>(length);
    cause.length = size < cause.text.size() ? size : cause.text.size() - 1;
}

// The words for an errno of an open or a stat of a name.
std::string_view errno_words(int error, bool writing) {
    // With `writing`, ENOENT speaks of the folder, because a file that does not exist yet is no
    // obstacle to creating it. An errno without words here gives an empty view, which set_errno
    // takes as the sign to use the system's text.
    switch (error) {
        case ENOENT:
            return writing ? "no such folder" : "no such file";
        case ENOTDIR:
            return "a part of the name is a file, not a folder";
        case EISDIR:
            return "it is a folder";
        case EACCES:
        case EPERM:
            return writing ? "no permission to write it" : "no permission to read it";
        case EROFS:
            return "a read-only file system";
        case ELOOP:
            return "too many symbolic links";
        case ENAMETOOLONG:
            return "the name is too long";
        case ENOSPC:
            return "no space left on the device";
        default:
            return {};
    }
}

// The strerror text is copied into the cause at once, so it does not matter that a later strerror
// call may overwrite it. Callers pass errno straight after the failed call, before another call
// can change it.
void set_errno(CauseText& cause, int error, bool writing) {
    const std::string_view words = errno_words(error, writing);
    if (!words.empty()) {
        set(cause, words);
    } else {
        set(cause, std::strerror(error));
    }
}

// ---------------------------------------------------------------------------
// Signatures

struct Signature {
    // Counted from the start of the file. The "ftyp" entries use 4 because a four-byte box length
    // comes before that word.
    std::size_t offset;
    // An entry with a NUL inside needs its length spelled out, since a view made from a plain
    // literal ends at the first NUL: "II*\0" would shrink to 3 bytes, and "\0\0\1\0" to none,
    // which would match every file.
    std::string_view bytes;
    // Carries its own article, because it opens the sentence picture_cause builds: "a GIF picture,
    // which glimsa does not read (...)".
    std::string_view kind;  // "a GIF picture", ...
};

// Formats that are not pictures glimsa reads, told by bytes at an offset.
// clang-format off
constexpr Signature OTHER_FORMATS[] = {
    {0, "GIF87a",                 "a GIF picture"},
    {0, "GIF89a",                 "a GIF picture"},
    {0, {"II*\0", 4},             "a TIFF picture"},
    {0, {"MM\0*", 4},             "a TIFF picture"},
    {0, "%PDF",                   "a PDF document"},
    {0, "%!PS",                   "a PostScript document"},
    {4, "ftypheic",               "a HEIC picture"},
    {4, "ftypheix",               "a HEIC picture"},
    {4, "ftyphevc",               "a HEIC picture"},
    {4, "ftypmif1",               "a HEIF picture"},
    {4, "ftypmsf1",               "a HEIF picture"},
    {4, "ftypavif",               "an AVIF picture"},
    {0, {"\0\0\0\x0cJXL ", 8},    "a JPEG XL picture"},
    {0, "\xff\x0a",               "a JPEG XL picture"},
    {0, {"\0\0\0\x0cjP  ", 8},    "a JPEG 2000 picture"},
    {0, "8BPS",                   "a Photoshop document"},
    {0, "gimp xcf",               "a GIMP picture"},
    {0, {"\0\0\1\0", 4},          "an icon (ICO)"},
    {0, "qoif",                   "a QOI picture"},
    {0, "P1",                     "a PBM picture"},
    {0, "P4",                     "a PBM picture"},
    {0, "P7",                     "a PAM picture"},
    {0, "PK\x03\x04",             "a ZIP archive (a document or an archive)"},
    {0, "\x1f\x8b",               "a gzip file"},
    {0, "\x7f" "ELF",             "a program"},
};
// clang-format on

bool has_at(std::string_view head, std::size_t offset, std::string_view bytes) {
    // The size test has to come first: substr throws when the offset lies past the end. A head of
    // 6 bytes asked for 4 bytes at offset 8 fails on 6 >= 12 and gives false.
    return head.size() >= offset + bytes.size() && head.substr(offset, bytes.size()) == bytes;
}

// An SVG drawing: "<svg" near the start, after an XML declaration or a
// comment perhaps.
bool is_svg(std::string_view head) {
    std::size_t i = 0;
    if (has_at(head, 0, "\xef\xbb\xbf")) i = 3;  // a byte order mark
    while (i < head.size() &&
           (head[i] == ' ' || head[i] == '\t' || head[i] == '\n' || head[i] == '\r'))
        ++i;
    // The first character after the mark and white space must open a tag, so prose that merely
    // mentions "<svg" further on is not taken for a drawing.
    if (i >= head.size() || head[i] != '<') return false;
    // Searches only the head it is given, at most 512 bytes from picture_cause; a drawing whose
    // tag comes later is left to is_text.
    return head.find("<svg") != std::string_view::npos;
}

// Bytes that are all text: printable ASCII, white space, or UTF-8 beyond.
bool is_text(std::string_view head) {
    for (const char c : head) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass without a check that they form valid UTF-8, so text in other
        // 8-bit character sets counts as text too. One NUL or other control byte is enough to
        // refuse the head.
        if (byte == '\n' || byte == '\r' || byte == '\t' || byte == '\f') continue;
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

// The caller must make sure that `at` + 4 bytes exist; the indexing is not checked. Bytes 28 00 00
// 00 (hex) give 40.
std::uint32_t little_32(std::string_view head, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        // The cast to unsigned char keeps a byte such as 0xFF from being sign-extended and setting
        // all the higher bits.
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(head[at + k])) << (8 * k);
    }
    return value;
}

// The byte order of PNG header fields, with the same precondition as little_32: bytes 00 00 01 00
// give 256.
std::uint32_t big_32(std::string_view head, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        value = value << 8 | static_cast<unsigned char>(head[at + k]);
    }
    return value;
}

// A picture whose width or height is beyond the reader's limit.
bool set_if_too_large(CauseText& cause, std::uint32_t width, std::uint32_t height) {
    // A side equal to the limit still passes, and one side over it is enough. True means the cause
    // is set and the caller can stop.
    if (width <= MAX_PICTURE_SIDE && height <= MAX_PICTURE_SIDE) return false;
    set_formatted(cause, "the picture is %u x %u pixels, beyond the %u a side glimsa reads",
                  static_cast<unsigned>(width), static_cast<unsigned>(height),
                  static_cast<unsigned>(MAX_PICTURE_SIDE));
    return true;
}

// A BMP file the reader refused with 121 or 122: its header against its size.
void bmp_cause(CauseText& cause, std::string_view head, std::uint64_t size, std::uint16_t status) {
    // 30 bytes reach the end of the bit count, the last field read without a further size test.
    if (head.size() < 30) {
        set(cause, "the BMP file is cut short inside its header");
        return;
    }
    const std::uint32_t header = little_32(head, 14);
    // Tested before the sides are read: the old 12-byte header stores them as 16-bit values, so
    // the 32-bit reads below would mix two fields.
    if (header < 40) {
        set(cause, status == code(ReadStatus::FILE_NAME_ERROR)
                       ? "a BMP of a kind glimsa does not read (an old OS/2 header)"
                       : "the BMP file is cut short");
        return;
    }
    const auto width = static_cast<std::int32_t>(little_32(head, 18));
    const auto height = static_cast<std::int32_t>(little_32(head, 22));
    const auto magnitude = [](std::int32_t v) {
        // A negative height marks rows stored from the top down. Negating in 64 bits keeps the
        // smallest value defined: -2147483648 becomes 2147483648.
        return v < 0 ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(v))
                     : static_cast<std::uint32_t>(v);
    };
    if (set_if_too_large(cause, magnitude(width), magnitude(height))) return;
    if (status == code(ReadStatus::FILE_NAME_ERROR)) {
        set(cause, "a BMP of a kind glimsa does not read (its bit count, compression or masks)");
        return;
    }
    const std::uint32_t offset = little_32(head, 10);
    // Bytes 26 and 27 are the planes, 28 and 29 the bit count. Bytes 01 00 18 00 read as
    // 0x00180001, and the shift leaves 24.
    const std::uint32_t bits = little_32(head, 26) >> 16;  // the bit count beside the planes
    // Rows are padded to whole 4-byte units. Width 10 at 24 bits: (240 + 31) / 32 = 8 units, 32
    // bytes. With 5 rows and a pixel offset of 54, `needed` is 54 + 160 = 214.
    const std::uint64_t row = (static_cast<std::uint64_t>(magnitude(width)) * bits + 31) / 32 * 4;
    const std::uint64_t needed = offset + row * magnitude(height);
    // The byte counts are given only when the compression field at offset 30 is present and 0; the
    // length of compressed rows does not follow from the sides.
    if (head.size() >= 34 && little_32(head, 30) == 0 && size < needed) {
        set_formatted(cause, "the file is cut short: %llu bytes of the %llu its rows need",
                      static_cast<unsigned long long>(size),
                      static_cast<unsigned long long>(needed));
        return;
    }
    set(cause, "the file is cut short");
}

}  // namespace

void set_cause(CauseText& cause, std::string_view text) {
    // One byte of the array always stays unused, so a text exactly as long as the array loses its
    // last character. No NUL is added here: `length` marks where the text ends.
    cause.length = text.size() < cause.text.size() ? text.size() : cause.text.size() - 1;
    std::memcpy(cause.text.data(), text.data(), cause.length);
}

CauseText unreadable_cause(const char* name) {
    CauseText cause;
    // Opening a folder read-only succeeds, which is why the descriptor is examined afterwards. A
    // cause that comes back empty means the name opened and was not found to be a folder.
    const int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        set_errno(cause, errno, false);
        return cause;
    }
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) set(cause, "it is a folder");
    close(fd);
    return cause;
}

// First asks unreadable_cause about the name, then judges the file by its first 512 bytes and
// `status`. The checks run from the most specific to the vaguest. The cause stays empty where the
// content adds nothing to the status, as for a damaged JPEG.
CauseText picture_cause(const char* name, std::uint16_t status) {
    CauseText cause = unreadable_cause(name);
    if (cause.length > 0 || std::strcmp(name, "-") == 0) return cause;
    const int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return cause;
    struct stat info {};
    const bool stated = fstat(fd, &info) == 0;
    char bytes[512];
    ssize_t got = 0;
    // read may deliver less than asked or be interrupted by a signal, so it repeats until the
    // buffer is full, the file ends or an error stops it.
    while (got < static_cast<ssize_t>(sizeof bytes)) {
        const ssize_t n = ::read(fd, bytes + got, sizeof bytes - static_cast<std::size_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
    }
    close(fd);
    // Only a regular file has a size that can be compared with what its header promises.
    if (!stated || !S_ISREG(info.st_mode)) return cause;
    const std::string_view head(bytes, static_cast<std::size_t>(got));
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size == 0) {
        set(cause, "the file is empty");
        return cause;
    }

    // Pictures of the formats glimsa reads.
    if (has_at(head, 0, "BM")) {
        bmp_cause(cause, head, size, status);
        return cause;
    }
    // The other formats glimsa reads: their size when the header shows it
    // beyond the reader's, a PNG cut short; a damaged one needs no more words.
    if (has_at(head, 0, "\x89PNG\r\n\x1a\n")) {
        // The sides follow the 8-byte signature and the first chunk's 4-byte length and 4-byte
        // name, so width is at 16 and height at 20, and 24 bytes are needed.
        if (head.size() >= 24 && set_if_too_large(cause, big_32(head, 16), big_32(head, 20)))
            return cause;
        if (status == code(ReadStatus::FILE_SIZE_OVER)) set(cause, "the PNG file is cut short");
        if (status == code(ReadStatus::FILE_NAME_ERROR))
            set(cause, "a PNG file of a kind glimsa does not read");
        return cause;
    }
    const bool jpeg = has_at(head, 0, "\xff\xd8\xff");
    const bool webp = has_at(head, 0, "RIFF") && has_at(head, 8, "WEBP");
    // Only P2, P3, P5 and P6 belong here; P1, P4 and P7 are found in OTHER_FORMATS.
    const bool pnm = head.size() >= 2 && head[0] == 'P' &&
                     (head[1] == '5' || head[1] == '6' || head[1] == '2' || head[1] == '3');
    if (jpeg || webp || pnm) {
        if (status == code(ReadStatus::FILE_NAME_ERROR)) {
            set_formatted(cause, "a %s file of a kind glimsa does not read",
                          jpeg   ? "JPEG"
                          : webp ? "WebP"
                                 : "PGM or PPM");
        }
        return cause;
    }

    // Files of other kinds.
    for (const Signature& signature : OTHER_FORMATS) {
        // The first match wins. This loop must run before is_text, because the starts of a PDF or
        // PBM file are themselves printable text.
        if (has_at(head, signature.offset, signature.bytes)) {
            set_formatted(cause, "%.*s, which glimsa does not read (%.*s)",
                          static_cast<int>(signature.kind.size()), signature.kind.data(),
                          static_cast<int>(READABLE.size()), READABLE.data());
            return cause;
        }
    }
    // An SVG file is also plain text, so this test has to precede is_text to be reached.
    if (is_svg(head)) {
        set_formatted(cause,
                      "an SVG drawing, which glimsa does not read (%.*s; glimko writes the same "
                      "symbol as PNG or BMP)",
                      static_cast<int>(READABLE.size()), READABLE.data());
        return cause;
    }
    if (is_text(head)) {
        set(cause, "a text file, not a picture");
        return cause;
    }
    set_formatted(cause, "not a picture glimsa reads (%.*s)", static_cast<int>(READABLE.size()),
                  READABLE.data());
    return cause;
}

std::string_view picture_kind(const char* name) {
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO; the S_ISREG
    // test then leaves `got` at 0 and the answer is empty.
    const int fd = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    struct stat info {};
    char bytes[16];
    ssize_t got = 0;
    // The longest test below ends at byte 12 ("WEBP" at offset 8), so 16 bytes suffice.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) got = ::read(fd, bytes, sizeof bytes);
    close(fd);
    if (got <= 0) return {};
    const std::string_view head(bytes, static_cast<std::size_t>(got));
    if (has_at(head, 0, "BM")) return "BMP";
    if (has_at(head, 0, "\x89PNG")) return "PNG";
    if (has_at(head, 0, "\xff\xd8\xff")) return "JPEG";
    if (has_at(head, 0, "RIFF") && has_at(head, 8, "WEBP")) return "WebP";
    if (has_at(head, 0, "P5")) return "PGM";
    if (has_at(head, 0, "P6")) return "PPM";
    if (has_at(head, 0, "GIF8")) return "GIF";
    if (has_at(head, 0, {"II*\0", 4}) || has_at(head, 0, {"MM\0*", 4})) return "TIFF";
    return {};
}

// Creates and changes nothing: it asks about the name first, then about the folder that would hold
// it. An empty cause means none of these checks found an obstacle.
CauseText unwritable_cause(const char* name) {
    CauseText cause;
    const std::size_t length = std::strlen(name);
    if (length == 0) {
        set(cause, "the name is empty");
        return cause;
    }
    struct stat info {};
    // stat follows symbolic links, so this judges the target. ENOENT is no failure: the file may
    // still be created, and the folder checks below decide.
    if (stat(name, &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            set(cause, "it is a folder");
        } else if (access(name, W_OK) != 0) {
            set_errno(cause, errno, true);
        }
        if (cause.length > 0) return cause;
    } else if (errno != ENOENT) {
        set_errno(cause, errno, true);
        return cause;
    }
    // Reached with a name such as "new/" that does not exist; an existing folder was already
    // reported above.
    if (name[length - 1] == '/') {
        set(cause, "the name ends in a folder");
        return cause;
    }
    // The folder the file goes into.
    char folder[4096];
    // "a.bmp" gives ".", "/a.bmp" gives "/", and "out/a.bmp" gives "out".
    const char* slash = std::strrchr(name, '/');
    if (slash == nullptr) {
        std::strcpy(folder, ".");
    } else if (slash == name) {
        std::strcpy(folder, "/");
    } else {
        const auto size = static_cast<std::size_t>(slash - name);
        // The longest folder that fits is 4095 bytes, which leaves room for the closing NUL.
        if (size >= sizeof folder) {
            set(cause, "the name is too long");
            return cause;
        }
        std::memcpy(folder, name, size);
        folder[size] = '\0';
    }
    // Overwrites `info` with the folder's data; the mode test at the end relies on that.
    if (stat(folder, &info) != 0) {
        set_errno(cause, errno, true);
        return cause;
    }
    if (!S_ISDIR(info.st_mode)) {
        set(cause, "a part of the name is a file, not a folder");
        return cause;
    }
    // Creating an entry in a folder takes both write and search permission on it.
    if (access(folder, W_OK | X_OK) != 0) {
        set(cause,
            errno == EROFS ? "a read-only file system" : "no permission to write in the folder");
        return cause;
    }
    // lstat looks at the link itself, which the stat above had followed. The mask requires both
    // the sticky bit and write permission for everyone: a folder of mode 1777 matches, 0777 or
    // 1755 does not.
    struct stat link {};
    if (lstat(name, &link) == 0 && S_ISLNK(link.st_mode) &&
        (info.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH)) {
        set(cause, "a symbolic link of another user in a shared folder, which is not followed");
    }
    return cause;
}

}  // namespace glim

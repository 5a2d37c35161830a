// Data input: copies the data text into the run's 256-byte buffer from the
// command line, the clipboard, standard input or a text file (read-only, CR LF
// read as LF).
#include "glimko/data_input.h"

#include <cstdio>
#include <cstring>

#include "common/clipboard.h"
#include "common/messages.h"

namespace glim {

namespace {

// Copies up to and including the NUL, at most INPUT_BUFFER_SIZE bytes and never
// past `length` source bytes (a source that ends without a NUL ends the text).
std::uint16_t copy_text(const unsigned char* source, std::uint32_t length, unsigned char* buffer) {
    for (std::uint32_t i = 0; i < INPUT_BUFFER_SIZE; ++i) {
        if (i == length) {
            buffer[i] = '\0';
            return 0;
        }
        buffer[i] = source[i];
        if (source[i] == '\0') return 0;
    }
    return code(WriteStatus::DATA_TOO_LONG);
}

// CF_TEXT from the clipboard; the block stays the clipboard's, and the
// clipboard is closed on every path.
std::uint16_t load_clipboard_text(unsigned char* buffer) {
    if (!open_clipboard()) return app::CLIPBOARD_ERROR;
    MemoryBlock* block = get_clipboard_data(CF_TEXT);
    const std::uint8_t* bytes = block != nullptr ? lock_block(block) : nullptr;
    if (bytes == nullptr) {
        close_clipboard();
        return app::CLIPBOARD_ERROR;
    }
    std::uint16_t status = copy_text(bytes, block_size(block), buffer);
    // The text ends at the block's first NUL; bytes other than NUL after it
    // mean a text that holds a NUL (glimsa puts every byte of what it read),
    // which no mode encodes, as in a file.
    if (status == 0) {  // the text fit the buffer, its NUL with it
        const std::size_t text_length = std::strlen(reinterpret_cast<const char*>(buffer));
        for (std::size_t i = text_length; status == 0 && i < block_size(block); ++i) {
            if (bytes[i] != 0) status = code(WriteStatus::DATA_INVALID);
        }
    }
    unlock_block(block);
    close_clipboard();
    return status;
}

// A data file (or standard input) in text mode: each CR LF pair reads as LF;
// the first 128 bytes after that are the text. 128 such bytes take at most 256
// file bytes, and one more shows whether a CR at the end pairs with an LF.
std::uint16_t load_stream_text(std::FILE* file, unsigned char* buffer) {
    unsigned char raw[2 * DATA_FILE_LIMIT + 1];
    const std::size_t count = std::fread(raw, 1, sizeof raw, file);
    if (std::ferror(file) != 0) return app::FILE_NAME_ERROR;

    std::size_t length = 0;
    for (std::size_t i = 0; i < count && length < DATA_FILE_LIMIT; ++i) {
        if (raw[i] == '\r' && i + 1 < count && raw[i + 1] == '\n') ++i;
        // A NUL would end the text early without a word: the data is invalid.
        if (raw[i] == '\0') return code(WriteStatus::DATA_INVALID);
        buffer[length++] = raw[i];
    }
    buffer[length] = '\0';
    return 0;
}

std::uint16_t load_file_text(const char* name, unsigned char* buffer) {
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr) return app::FILE_NAME_ERROR;
    const std::uint16_t status = load_stream_text(file, buffer);
    std::fclose(file);
    return status;
}

}  // namespace

std::uint16_t load_input_text(const char* argument, unsigned char* buffer) {
    if (std::strncmp(argument, "@cb", 3) == 0) return load_clipboard_text(buffer);
    if (argument[0] == '*') {
        const auto* text = reinterpret_cast<const unsigned char*>(argument + 1);
        return copy_text(text, UINT32_MAX, buffer);
    }
    if (std::strcmp(argument, "-") == 0) return load_stream_text(stdin, buffer);
    return load_file_text(argument, buffer);
}

void drop_final_line_end(const char* argument, std::uint16_t mode, unsigned char* buffer) {
    // A text given on the command line is taken as typed, and byte and mixed
    // modes can carry a line end as data.
    if (argument[0] == '*' || mode == static_cast<std::uint16_t>(Mode::BYTE) ||
        mode == static_cast<std::uint16_t>(Mode::MIXED)) return;
    const std::size_t length = strnlen(reinterpret_cast<const char*>(buffer), INPUT_BUFFER_SIZE);
    if (length == 0 || length == INPUT_BUFFER_SIZE || buffer[length - 1] != '\n') return;
    std::size_t cut = length - 1;
    if (cut > 0 && buffer[cut - 1] == '\r') --cut;
    buffer[cut] = '\0';
}

}  // namespace glim

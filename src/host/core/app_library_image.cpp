#include "host/core/app_library_image.h"

#include <bit>
#include <cstdint>
#include <fstream>
#include <vector>

namespace host {

namespace {

// ELF identification and the fields read here (System V gABI).
constexpr unsigned char kMagic[] = {0x7f, 'E', 'L', 'F'};
constexpr int kClassIndex = 4;
constexpr int kDataIndex = 5;
constexpr int kVersionIndex = 6;
constexpr unsigned char kClass32 = 1;
constexpr unsigned char kClass64 = 2;
constexpr unsigned char kLittleEndian = 1;
constexpr unsigned char kBigEndian = 2;
constexpr std::uint16_t kSharedObjectType = 3;
constexpr std::uint32_t kCurrentVersion = 1;
constexpr std::uint16_t kExtendedNumbering = 0xffff;

constexpr bool k64Bit = sizeof(void *) == 8;
constexpr unsigned char kOwnClass = k64Bit ? kClass64 : kClass32;
constexpr unsigned char kOwnData = std::endian::native == std::endian::little ? kLittleEndian : kBigEndian;
constexpr std::size_t kHeaderSize = k64Bit ? 64 : 52;
constexpr std::size_t kProgramHeaderSize = k64Bit ? 56 : 32;
// No library has more program headers than this; a count beyond it is not read.
constexpr std::uint64_t kMaxProgramHeaders = 4096;

// e_machine of the machine this program was built for; 0 where it is not known here, and then
// not compared.
constexpr std::uint16_t ownMachine()
{
#if defined(__x86_64__) || defined(_M_X64)
    return 62;
#elif defined(__aarch64__) || defined(_M_ARM64)
    return 183;
#elif defined(__i386__) || defined(_M_IX86)
    return 3;
#elif defined(__arm__)
    return 40;
#elif defined(__riscv)
    return 243;
#elif defined(__powerpc64__)
    return 21;
#else
    return 0;
#endif
}

// Fields in this machine's byte order and width, as the identification was checked to say.
std::uint64_t field(const unsigned char *bytes, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const std::size_t shift = std::endian::native == std::endian::little ? i : width - 1 - i;
        value |= std::uint64_t(bytes[i]) << (8 * shift);
    }
    return value;
}

// Whether [offset, offset + length) lies inside a file of `size` bytes, without overflow.
bool inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size)
{
    return offset <= size && length <= size - offset;
}

// Offsets of the header's fields and of a program header's fields for this machine's class.
constexpr std::size_t kTypeAt = 16;
constexpr std::size_t kMachineAt = 18;
constexpr std::size_t kVersionAt = 20;
constexpr std::size_t kWord = k64Bit ? 8 : 4;
constexpr std::size_t kProgramHeadersAt = k64Bit ? 32 : 28;
constexpr std::size_t kSectionHeadersAt = k64Bit ? 40 : 32;
constexpr std::size_t kProgramHeaderSizeAt = k64Bit ? 54 : 42;
constexpr std::size_t kProgramHeaderCountAt = k64Bit ? 56 : 44;
constexpr std::size_t kSectionHeaderSizeAt = k64Bit ? 58 : 46;
constexpr std::size_t kSectionHeaderCountAt = k64Bit ? 60 : 48;
// In one program header: p_offset and p_filesz.
constexpr std::size_t kSegmentOffsetAt = k64Bit ? 8 : 4;
constexpr std::size_t kSegmentFileSizeAt = k64Bit ? 32 : 16;

} // namespace

std::optional<std::string> elfSharedLibraryProblem(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return "cannot be read: " + path;
    file.seekg(0, std::ios::end);
    const std::streamoff end = file.tellg();
    if (end < 0)
        return "cannot be read: " + path;
    const auto size = static_cast<std::uint64_t>(end);
    file.seekg(0);

    unsigned char header[kHeaderSize] = {};
    if (size < kHeaderSize || !file.read(reinterpret_cast<char *>(header), kHeaderSize))
        return "shorter than an ELF header";
    for (std::size_t i = 0; i < sizeof(kMagic); ++i) {
        if (header[i] != kMagic[i])
            return "not an ELF file";
    }
    if (header[kClassIndex] != kOwnClass)
        return "not of this machine's word size";
    if (header[kDataIndex] != kOwnData)
        return "not of this machine's byte order";
    if (header[kVersionIndex] != kCurrentVersion)
        return "of an unknown ELF version";

    if (field(header + kTypeAt, 2) != kSharedObjectType)
        return "not a shared library";
    if (ownMachine() != 0 && field(header + kMachineAt, 2) != ownMachine())
        return "built for another machine";
    if (field(header + kVersionAt, 4) != kCurrentVersion)
        return "of an unknown ELF version";

    const std::uint64_t programHeaders = field(header + kProgramHeadersAt, kWord);
    const std::uint64_t programHeaderSize = field(header + kProgramHeaderSizeAt, 2);
    const std::uint64_t programHeaderCount = field(header + kProgramHeaderCountAt, 2);
    if (programHeaderCount == 0 || programHeaderCount == kExtendedNumbering ||
        programHeaderCount > kMaxProgramHeaders || programHeaderSize != kProgramHeaderSize)
        return "without a usable program header table";
    if (!inside(programHeaders, programHeaderCount * programHeaderSize, size))
        return "cut off: its program headers end past the file's end";

    const std::uint64_t sections = field(header + kSectionHeadersAt, kWord);
    const std::uint64_t sectionHeaderSize = field(header + kSectionHeaderSizeAt, 2);
    const std::uint64_t sectionHeaderCount = field(header + kSectionHeaderCountAt, 2);
    // The section table comes last in a linked library: where there is one, a file cut
    // anywhere has lost at least its end.
    if (sections != 0 && !inside(sections, sectionHeaderCount * sectionHeaderSize, size))
        return "cut off: its section table ends past the file's end";

    std::vector<unsigned char> table(static_cast<std::size_t>(programHeaderCount * programHeaderSize));
    file.seekg(static_cast<std::streamoff>(programHeaders));
    if (!file.read(reinterpret_cast<char *>(table.data()), static_cast<std::streamsize>(table.size())))
        return "cannot be read: " + path;
    for (std::uint64_t i = 0; i < programHeaderCount; ++i) {
        const unsigned char *entry = table.data() + i * programHeaderSize;
        const std::uint64_t offset = field(entry + kSegmentOffsetAt, kWord);
        const std::uint64_t fileSize = field(entry + kSegmentFileSizeAt, kWord);
        if (!inside(offset, fileSize, size))
            return "cut off: a segment ends past the file's end";
    }
    return std::nullopt;
}

} // namespace host

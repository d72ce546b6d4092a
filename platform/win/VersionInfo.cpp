#include "platform/win/VersionInfo.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace win {

namespace {

// Bounds-checked little-endian reads over the image: every access goes
// through here, so a damaged header can only make a read fail.
class Image {
public:
    Image(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    bool Has(std::uint64_t offset, std::uint64_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }
    bool U16(std::uint64_t offset, std::uint16_t& v) const {
        if (!Has(offset, 2)) return false;
        v = static_cast<std::uint16_t>(data_[offset] | (data_[offset + 1] << 8));
        return true;
    }
    bool U32(std::uint64_t offset, std::uint32_t& v) const {
        if (!Has(offset, 4)) return false;
        v = static_cast<std::uint32_t>(data_[offset]) | (static_cast<std::uint32_t>(data_[offset + 1]) << 8) |
            (static_cast<std::uint32_t>(data_[offset + 2]) << 16) |
            (static_cast<std::uint32_t>(data_[offset + 3]) << 24);
        return true;
    }

private:
    const unsigned char* data_;
    std::size_t size_;
};

constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint32_t kResourceDirectory = 2;
constexpr std::uint32_t kRtVersion = 16;
constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
constexpr std::uint32_t kFixedFileInfoSize = 52;
constexpr std::uint32_t kSubdirectoryBit = 0x80000000u;
// Windows itself refuses more sections than this; it also bounds the scan.
constexpr std::uint16_t kMaxSections = 96;

struct Section {
    std::uint32_t virtualAddress, span, rawOffset;
};

class PeFile {
public:
    explicit PeFile(const Image& img) : img_(img) {}

    bool Open() {
        std::uint16_t mz;
        std::uint32_t peOffset, signature;
        if (!img_.U16(0, mz) || mz != 0x5A4D) return false;  // "MZ"
        if (!img_.U32(0x3C, peOffset)) return false;
        if (!img_.U32(peOffset, signature) || signature != 0x00004550) return false;  // "PE\0\0"
        const std::uint64_t coff = std::uint64_t(peOffset) + 4;
        std::uint16_t optionalSize, magic;
        if (!img_.U16(coff + 2, sectionCount_) || !img_.U16(coff + 16, optionalSize)) return false;
        if (sectionCount_ == 0 || sectionCount_ > kMaxSections) return false;
        const std::uint64_t optional = coff + 20;
        if (!img_.U16(optional, magic)) return false;
        std::uint64_t countField, directories;
        if (magic == kPe32Magic) {
            countField = 92;
            directories = 96;
        } else if (magic == kPe32PlusMagic) {
            countField = 108;
            directories = 112;
        } else {
            return false;
        }
        std::uint32_t directoryCount;
        if (!img_.U32(optional + countField, directoryCount) || directoryCount <= kResourceDirectory) return false;
        const std::uint64_t entry = directories + 8 * kResourceDirectory;
        if (optionalSize < entry + 8) return false;  // the entry must lie inside the optional header
        if (!img_.U32(optional + entry, resourceRva_)) return false;
        if (resourceRva_ == 0) return false;
        sectionTable_ = optional + optionalSize;
        return img_.Has(sectionTable_, std::uint64_t(sectionCount_) * 40);
    }

    // File offset of rva and the bytes available from there to the end of
    // its section's raw data.
    bool MapRva(std::uint32_t rva, std::uint64_t& offset, std::uint64_t& available) const {
        for (std::uint16_t i = 0; i < sectionCount_; ++i) {
            const std::uint64_t s = sectionTable_ + std::uint64_t(i) * 40;
            std::uint32_t virtualSize, virtualAddress, rawSize, rawOffset;
            if (!img_.U32(s + 8, virtualSize) || !img_.U32(s + 12, virtualAddress) || !img_.U32(s + 16, rawSize) ||
                !img_.U32(s + 20, rawOffset))
                return false;
            // Beyond the raw data the section is zero fill, which holds no resource.
            const std::uint32_t span = virtualSize != 0 && virtualSize < rawSize ? virtualSize : rawSize;
            if (rva >= virtualAddress && rva - virtualAddress < span) {
                offset = std::uint64_t(rawOffset) + (rva - virtualAddress);
                available = span - (rva - virtualAddress);
                return true;
            }
        }
        return false;
    }

    std::uint32_t ResourceRva() const { return resourceRva_; }

private:
    const Image& img_;
    std::uint16_t sectionCount_ = 0;
    std::uint64_t sectionTable_ = 0;
    std::uint32_t resourceRva_ = 0;
};

// One level of the resource tree: a directory header of 16 bytes followed by
// its named and then its numbered entries, 8 bytes each. Offsets are relative
// to the start of the resource section.
class ResourceTree {
public:
    ResourceTree(const Image& img, std::uint64_t base, std::uint64_t length) : img_(img), base_(base), length_(length) {}

    bool Entries(std::uint32_t dir, std::uint32_t& first, std::uint32_t& named, std::uint32_t& numbered) const {
        std::uint16_t n, m;
        if (!Inside(dir, 16) || !img_.U16(base_ + dir + 12, n) || !img_.U16(base_ + dir + 14, m)) return false;
        first = dir + 16;
        named = n;
        numbered = m;
        return Inside(first, (std::uint64_t(n) + m) * 8);
    }
    bool Entry(std::uint32_t at, std::uint32_t& name, std::uint32_t& target) const {
        return Inside(at, 8) && img_.U32(base_ + at, name) && img_.U32(base_ + at + 4, target);
    }
    bool Inside(std::uint64_t offset, std::uint64_t length) const {
        return offset <= length_ && length <= length_ - offset && img_.Has(base_ + offset, length);
    }
    std::uint64_t Base() const { return base_; }

private:
    const Image& img_;
    std::uint64_t base_, length_;
};

// The first subdirectory (or data entry, when wantData) of the directory at
// dir; for the type level, the entry with the numeric id wanted instead.
bool Descend(const ResourceTree& tree, std::uint32_t dir, bool byId, std::uint32_t id, bool wantData,
             std::uint32_t& result) {
    std::uint32_t first, named, numbered;
    if (!tree.Entries(dir, first, named, numbered)) return false;
    const std::uint32_t total = named + numbered;
    for (std::uint32_t i = 0; i < total; ++i) {
        std::uint32_t name, target;
        if (!tree.Entry(first + i * 8, name, target)) return false;
        if (byId && ((name & kSubdirectoryBit) != 0 || name != id)) continue;
        const bool isDirectory = (target & kSubdirectoryBit) != 0;
        if (isDirectory == wantData) return false;
        // The walk has a fixed depth of three, so an entry pointing back up the
        // tree cannot make it circle: it just finds the wrong kind of entry.
        result = target & ~kSubdirectoryBit;
        return true;
    }
    return false;
}

bool ParseVersionBlock(const Image& img, std::uint64_t at, std::uint64_t size, std::uint16_t out[4]) {
    // VS_VERSIONINFO: wLength, wValueLength, wType, L"VS_VERSION_INFO\0",
    // padding to 32 bits, then VS_FIXEDFILEINFO.
    static const char kKey[] = "VS_VERSION_INFO";
    std::uint16_t length, valueLength;
    if (!img.U16(at, length) || !img.U16(at + 2, valueLength)) return false;
    if (length > size) return false;
    std::uint64_t p = 6;
    for (std::size_t i = 0; i < sizeof kKey; ++i, p += 2) {  // includes the terminating NUL
        std::uint16_t c;
        if (p + 2 > length || !img.U16(at + p, c) || c != static_cast<unsigned char>(kKey[i])) return false;
    }
    p = (p + 3) & ~std::uint64_t(3);
    if (valueLength < kFixedFileInfoSize || p + kFixedFileInfoSize > length) return false;
    std::uint32_t signature, ms, ls;
    if (!img.U32(at + p, signature) || signature != kFixedFileInfoSignature) return false;
    if (!img.U32(at + p + 8, ms) || !img.U32(at + p + 12, ls)) return false;
    out[0] = static_cast<std::uint16_t>(ms >> 16);
    out[1] = static_cast<std::uint16_t>(ms & 0xFFFF);
    out[2] = static_cast<std::uint16_t>(ls >> 16);
    out[3] = static_cast<std::uint16_t>(ls & 0xFFFF);
    return true;
}

}  // namespace

bool ReadFixedFileVersion(const unsigned char* data, std::size_t size, std::uint16_t out[4]) {
    if (data == nullptr) return false;
    const Image img(data, size);
    PeFile pe(img);
    if (!pe.Open()) return false;

    std::uint64_t resOffset, resAvailable;
    if (!pe.MapRva(pe.ResourceRva(), resOffset, resAvailable)) return false;
    // The tree may reach to the end of its section: linkers do not all state
    // the directory's size exactly, and the section bounds every read anyway.
    const ResourceTree tree(img, resOffset, resAvailable);

    // Type RT_VERSION -> its first name -> that name's first language -> data.
    std::uint32_t names, languages, dataEntry;
    if (!Descend(tree, 0, true, kRtVersion, false, names)) return false;
    if (!Descend(tree, names, false, 0, false, languages)) return false;
    if (!Descend(tree, languages, false, 0, true, dataEntry)) return false;

    std::uint32_t dataRva, dataSize;
    if (!tree.Inside(dataEntry, 16) || !img.U32(tree.Base() + dataEntry, dataRva) ||
        !img.U32(tree.Base() + dataEntry + 4, dataSize))
        return false;
    std::uint64_t dataOffset, dataAvailable;
    if (!pe.MapRva(dataRva, dataOffset, dataAvailable)) return false;
    if (dataSize > dataAvailable || !img.Has(dataOffset, dataSize)) return false;
    return ParseVersionBlock(img, dataOffset, dataSize, out);
}

std::string FileVersionText(const std::string& path) {
    const std::string none = "0.0.0.0";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return none;
    struct stat st {};
    std::uint16_t v[4];
    bool found = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const std::size_t size = static_cast<std::size_t>(st.st_size);
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            found = ReadFixedFileVersion(static_cast<const unsigned char*>(map), size, v);
            ::munmap(map, size);
        }
    }
    ::close(fd);
    if (!found) return none;
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned(v[0]), unsigned(v[1]), unsigned(v[2]), unsigned(v[3]));
    return text;
}

}  // namespace win

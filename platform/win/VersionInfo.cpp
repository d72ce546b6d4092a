#include "platform/win/VersionInfo.h"

#include <locale.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/win/CodePage.h"
#include "platform/win/RegularFile.h"

// How Windows finds a module's version, and so how this reader does (the
// comparison tier in tests/windows checks it against the Windows calls under
// Wine, on modules made with windres and damaged on purpose):
//
//  1. GetFileVersionInfoSizeA maps the file as a data file (a valid "MZ"
//     header pointing at "PE\0\0") and asks the resource loader for type
//     RT_VERSION, id 1 (VS_VERSION_INFO), in the neutral language, which
//     means: neutral, the user's language, its primary language, the
//     system's, its primary language, US English, then the first language
//     of the right kind. Ids are found by binary search, as the loader
//     does. A resource that id 1 does not name (id 2, a string name) is not
//     the version. The resource directory's size must be at least one
//     directory; an address below the headers' size is a file offset.
//  2. Where the loader refuses the file (no "PE\0\0" signature), the file
//     is read the way version.dll reads it itself, for which "PE" is
//     enough: the section holding the resource directory, a slightly
//     different language order (the primary language with its default
//     sublanguage too), and the first entry of whatever kind as the last
//     resort. What the loader accepts but does not find is no version.
//  3. GetFileVersionInfoA copies the resource into a block twice its size
//     plus four bytes (the rest zero), and writes "FE2X" at the offset the
//     root's wLength gives: a wLength that is off can overwrite the fixed
//     block itself.
//  4. VerQueryValueA(block, "\") takes the root's value right after its key,
//     whatever the key says: a key text of 8-bit characters (a first key
//     byte of 0x20 or more) as a 16-bit block, else of UTF-16; a text-typed
//     root's value converted to 8-bit first. It hands the value over
//     whatever its signature (0xFEEF04BD in a sound block) and however
//     short it is; the version is read from it when the value holds the two
//     version words (its first 16 bytes), and is no version otherwise.
//
// Every structure is bounded by the file: where Windows would read past the
// end of the file (or past the block it allocated), this reader finds no
// version instead.

namespace win {

namespace {

#include "platform/win/LocaleIds.inc"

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
    const unsigned char* At(std::uint64_t offset) const { return data_ + offset; }
    std::size_t Size() const { return size_; }

private:
    const unsigned char* data_;
    std::size_t size_;
};

constexpr std::uint32_t kResourceDirectory = 2;
constexpr std::uint16_t kRtVersion = 16;
constexpr std::uint16_t kVsVersionInfo = 1;
// dwFileVersionMS and dwFileVersionLS end 16 bytes into VS_FIXEDFILEINFO.
constexpr std::uint32_t kVersionWordsEnd = 16;
constexpr std::uint32_t kSubdirectoryBit = 0x80000000u;
// A block the size of which a program could not allocate is not read.
constexpr std::uint64_t kLargestBlock = 64u << 20;

std::uint16_t Primary(std::uint16_t lang) { return static_cast<std::uint16_t>(lang & 0x3FF); }

void Push(std::vector<std::uint16_t>& list, std::uint16_t lang) {
    if (std::find(list.begin(), list.end(), lang) == list.end()) list.push_back(lang);
}

struct Headers {
    std::uint64_t pe = 0, optional = 0, sectionTable = 0;
    std::uint16_t sections = 0, magic = 0;
    std::uint32_t resourceRva = 0, resourceSize = 0, sizeOfHeaders = 0, directoryCount = 0;
};

bool ReadHeaders(const Image& img, Headers& h) {
    std::uint16_t mz, optionalSize;
    std::uint32_t lfanew, signature;
    if (!img.U16(0, mz) || mz != 0x5A4D) return false;  // "MZ"
    if (!img.U32(0x3C, lfanew)) return false;
    h.pe = lfanew;
    if (!img.U32(h.pe, signature) || signature != 0x00004550) return false;  // "PE\0\0"
    if (!img.U16(h.pe + 6, h.sections) || !img.U16(h.pe + 20, optionalSize)) return false;
    h.optional = h.pe + 24;
    h.sectionTable = h.optional + optionalSize;
    if (!img.U16(h.optional, h.magic)) return false;
    std::uint64_t countField, directories;
    if (h.magic == 0x10B) countField = 92, directories = 96;
    else if (h.magic == 0x20B) countField = 108, directories = 112;
    else return false;
    // The loader reads these at their places whatever the optional header's
    // stated size; a file too short for them has no resources.
    return img.U32(h.optional + countField, h.directoryCount) && img.U32(h.optional + 60, h.sizeOfHeaders) &&
           img.U32(h.optional + directories + 8 * kResourceDirectory, h.resourceRva) &&
           img.U32(h.optional + directories + 8 * kResourceDirectory + 4, h.resourceSize);
}

struct SectionHeader {
    std::uint32_t virtualSize = 0, virtualAddress = 0, rawSize = 0, rawOffset = 0;
};

// The first section whose raw data covers rva, as RtlImageRvaToSection
// finds it. Section headers past the end of the file are none.
bool SectionOf(const Image& img, const Headers& h, std::uint32_t rva, SectionHeader& s) {
    for (std::uint32_t i = 0; i < h.sections; ++i) {
        const std::uint64_t at = h.sectionTable + std::uint64_t(i) * 40;
        if (!img.U32(at + 8, s.virtualSize) || !img.U32(at + 12, s.virtualAddress) || !img.U32(at + 16, s.rawSize) ||
            !img.U32(at + 20, s.rawOffset))
            return false;
        if (rva >= s.virtualAddress && std::uint64_t(rva) < std::uint64_t(s.virtualAddress) + s.rawSize) return true;
    }
    return false;
}

bool RvaToOffset(const Image& img, const Headers& h, std::uint32_t rva, std::uint64_t& offset) {
    SectionHeader s;
    if (!SectionOf(img, h, rva, s)) return false;
    offset = std::uint64_t(s.rawOffset) + (rva - s.virtualAddress);
    return true;
}

// Path 1: the resource loader over the file mapped as data.
class Loader {
public:
    Loader(const Image& img, const Headers& h) : img_(img), h_(h) {}

    enum Result { NotFound, Unreadable, Found };

    // NotFound lets version.dll read the file itself; a resource found
    // whose data cannot be read is no version at all.
    Result Find(const std::vector<std::uint16_t>& languages, std::uint64_t& offset, std::uint32_t& length) const {
        if (h_.directoryCount <= kResourceDirectory || h_.resourceRva == 0) return NotFound;
        if (h_.resourceRva < h_.sizeOfHeaders) root_ = h_.resourceRva;
        else if (!RvaToOffset(img_, h_, h_.resourceRva, root_)) return NotFound;
        if (h_.resourceSize < 16) return NotFound;
        std::uint64_t names, langs, entry;
        if (!ById(root_, kRtVersion, true, names) || !ById(names, kVsVersionInfo, true, langs)) return NotFound;
        bool found = false;
        for (std::uint16_t lang : languages)
            if ((found = ById(langs, lang, false, entry))) break;
        if (!found && !First(langs, entry)) return NotFound;
        std::uint32_t dataRva;
        if (!img_.U32(entry, dataRva) || !img_.U32(entry + 4, length)) return NotFound;
        // The loader copies the data from the mapping: data outside every
        // section, or past the end of the file, is not read here.
        if (!RvaToOffset(img_, h_, dataRva, offset) || !img_.Has(offset, length)) return Unreadable;
        return Found;
    }

private:
    bool Counts(std::uint64_t dir, std::uint32_t& named, std::uint32_t& ids) const {
        std::uint16_t n, m;
        if (!img_.U16(dir + 12, n) || !img_.U16(dir + 14, m)) return false;
        named = n, ids = m;
        return true;
    }
    bool Entry(std::uint64_t dir, std::uint32_t i, std::uint32_t& name, std::uint32_t& target) const {
        return img_.U32(dir + 16 + std::uint64_t(i) * 8, name) && img_.U32(dir + 20 + std::uint64_t(i) * 8, target);
    }
    bool ById(std::uint64_t dir, std::uint16_t id, bool wantDir, std::uint64_t& result) const {
        std::uint32_t named, ids;
        if (!Counts(dir, named, ids)) return false;
        std::int64_t lo = named, hi = std::int64_t(named) + ids - 1;
        while (lo <= hi) {
            const std::int64_t mid = (lo + hi) / 2;
            std::uint32_t name, target;
            if (!Entry(dir, static_cast<std::uint32_t>(mid), name, target)) return false;
            const std::uint16_t entryId = static_cast<std::uint16_t>(name & 0xFFFF);
            if (entryId == id) {
                if (((target & kSubdirectoryBit) != 0) != wantDir) return false;
                result = root_ + (target & ~kSubdirectoryBit);
                return true;
            }
            if (entryId > id) hi = mid - 1;
            else lo = mid + 1;
        }
        return false;
    }
    bool First(std::uint64_t dir, std::uint64_t& result) const {
        std::uint32_t named, ids;
        if (!Counts(dir, named, ids)) return false;
        for (std::uint32_t i = 0; i < named + ids; ++i) {
            std::uint32_t name, target;
            if (!Entry(dir, i, name, target)) return false;
            if ((target & kSubdirectoryBit) == 0) {
                result = root_ + target;
                return true;
            }
        }
        return false;
    }

    const Image& img_;
    const Headers& h_;
    mutable std::uint64_t root_ = 0;
};

// Path 2: version.dll's own reading of the file, bounded by the resource
// section (zero past its raw data up to its virtual size).
class FileReader {
public:
    FileReader(const Image& img, std::uint64_t pe) : img_(img), pe_(pe) {}

    bool Find(const std::vector<std::uint16_t>& languages, std::uint64_t& offset, std::uint32_t& length) {
        // The headers as read into a zeroed structure: what the file lacks
        // reads as zero.
        std::uint16_t magic = 0, sections = 0, optionalSize = 0;
        if (!img_.Has(pe_, 24)) return false;
        img_.U16(pe_ + 6, sections);
        img_.U16(pe_ + 20, optionalSize);
        Zeroed16(pe_ + 24, magic);
        std::uint64_t directory;
        if (magic == 0x10B) directory = pe_ + 24 + 96 + 8 * kResourceDirectory;
        else if (magic == 0x20B) directory = pe_ + 24 + 112 + 8 * kResourceDirectory;
        else return false;
        std::uint32_t rva = 0, size = 0;
        Zeroed32(directory, rva);
        Zeroed32(directory + 4, size);
        if (size == 0) return false;
        table_ = pe_ + 24 + optionalSize;
        sections_ = sections;
        if (!img_.Has(table_, std::uint64_t(sections_) * 40)) return false;

        SectionHeader s;
        if (!Section(rva, s)) return false;
        if (!img_.Has(s.rawOffset, s.rawSize)) return false;
        sectionOffset_ = s.rawOffset;
        rawSize_ = s.rawSize;
        const std::uint64_t sectionSize = std::max(s.rawSize, s.virtualSize);
        root_ = rva - s.virtualAddress;
        rootSize_ = sectionSize - root_;

        std::uint64_t names, langs, entry = 0;
        if (!ById(0, kRtVersion, names) || !ById(names, kVsVersionInfo, langs)) return false;
        bool found = false;
        for (std::uint16_t lang : languages)
            if ((found = ById(langs, lang, entry))) break;
        if (!found) {
            // The first entry, of whatever kind.
            std::uint32_t target;
            if (!Read32(langs + 20, target)) return false;
            entry = target & ~kSubdirectoryBit;
            if (entry + 8 > rootSize_) return false;
        }
        std::uint32_t dataRva;
        if (!Read32(entry, dataRva) || !Read32(entry + 4, length)) return false;
        if (!Section(dataRva, s)) return false;
        offset = std::uint64_t(dataRva) - s.virtualAddress + s.rawOffset;
        return true;
    }

private:
    void Zeroed16(std::uint64_t at, std::uint16_t& v) const {
        v = 0;
        img_.U16(at, v);
    }
    void Zeroed32(std::uint64_t at, std::uint32_t& v) const {
        v = 0;
        img_.U32(at, v);
    }
    bool Section(std::uint32_t rva, SectionHeader& s) const {
        for (std::uint32_t i = 0; i < sections_; ++i) {
            const std::uint64_t at = table_ + std::uint64_t(i) * 40;
            img_.U32(at + 8, s.virtualSize);
            img_.U32(at + 12, s.virtualAddress);
            img_.U32(at + 16, s.rawSize);
            img_.U32(at + 20, s.rawOffset);
            if (rva >= s.virtualAddress && std::uint64_t(rva) < std::uint64_t(s.virtualAddress) + s.rawSize)
                return true;
        }
        return false;
    }
    // A read at an offset from the directory root, inside the section's
    // buffer.
    bool Read32(std::uint64_t at, std::uint32_t& v) const {
        if (at + 4 > rootSize_) return false;
        const std::uint64_t inSection = root_ + at;
        v = 0;
        for (int i = 0; i < 4; ++i) {
            if (inSection + i < rawSize_) v |= std::uint32_t(*img_.At(sectionOffset_ + inSection + i)) << (8 * i);
        }
        return true;
    }
    bool ById(std::uint64_t dir, std::uint16_t id, std::uint64_t& result) const {
        std::uint32_t counts;
        if (!Read32(dir + 12, counts)) return false;
        const std::int64_t named = counts & 0xFFFF, ids = counts >> 16;
        std::int64_t lo = named, hi = named + ids - 1;
        if (rootSize_ < dir + 16) return false;
        if (hi >= std::int64_t((rootSize_ - dir - 16) / 8)) return false;
        while (lo <= hi) {
            const std::int64_t mid = (lo + hi) / 2;
            std::uint32_t name, target;
            if (!Read32(dir + 16 + std::uint64_t(mid) * 8, name) || !Read32(dir + 20 + std::uint64_t(mid) * 8, target))
                return false;
            const std::uint16_t entryId = static_cast<std::uint16_t>(name & 0xFFFF);
            if (entryId == id) {
                const std::uint64_t off = target & ~kSubdirectoryBit;
                if (off > rootSize_ - 16) return false;
                result = off;
                return true;
            }
            if (entryId > id) hi = mid - 1;
            else lo = mid + 1;
        }
        return false;
    }

    const Image& img_;
    std::uint64_t pe_, table_ = 0, sectionOffset_ = 0, root_ = 0, rootSize_ = 0;
    std::uint32_t rawSize_ = 0, sections_ = 0;
};

// The block GetFileVersionInfoA fills, and the fixed block VerQueryValueA
// finds in it.
bool FixedBlock(const Image& img, std::uint64_t offset, std::uint32_t length, bool clipToFile,
                std::uint16_t out[4]) {
    const std::uint64_t blockSize = std::uint64_t(length) * 2 + 4;
    if (blockSize >= kLargestBlock) return false;
    std::vector<unsigned char> block(static_cast<size_t>(blockSize), 0);
    std::uint64_t copied = length;
    if (clipToFile) copied = img.Has(offset, 0) ? std::min<std::uint64_t>(length, img.Size() - offset) : 0;
    else if (!img.Has(offset, length)) return false;
    std::memcpy(block.data(), img.At(offset), static_cast<size_t>(copied));

    auto u16 = [&](std::uint64_t at, std::uint16_t& v) {
        if (at + 2 > block.size()) return false;
        v = static_cast<std::uint16_t>(block[at] | (block[at + 1] << 8));
        return true;
    };
    auto u32 = [&](std::uint64_t at) {
        return std::uint32_t(block[at]) | (std::uint32_t(block[at + 1]) << 8) | (std::uint32_t(block[at + 2]) << 16) |
               (std::uint32_t(block[at + 3]) << 24);
    };
    std::uint16_t wLength = 0, wValueLength = 0, wType = 0;
    // The root's three words first: a block shorter than them is no root.
    if (block.size() < 6 || !u16(0, wLength)) return false;
    // The mark goes into a 32-bit block only (a first key byte below 0x20).
    if (block[4] < ' ' && std::uint64_t(wLength) + 4 <= block.size()) std::memcpy(block.data() + wLength, "FE2X", 4);
    // The query reads the block after the mark: a wLength of 0 to 2 puts it
    // over the header, and its kind too.
    const bool sixteenBit = block[4] >= ' ';
    if (!u16(2, wValueLength) || !u16(4, wType)) return false;

    std::uint64_t value;
    if (sixteenBit) {
        // A 16-bit block: an 8-bit key from offset 4.
        std::uint64_t p = 4;
        while (p < block.size() && block[p] != 0) ++p;
        if (p >= block.size()) return false;
        value = (p + 1 + 3) & ~std::uint64_t(3);
    } else {
        std::uint64_t p = 6;
        std::uint16_t c = 1;
        while (u16(p, c) && c != 0) p += 2;
        if (c != 0) return false;
        value = (p + 2 + 3) & ~std::uint64_t(3);
        if (wType != 0) {
            // A text value is handed back converted to 8-bit, in the block's
            // spare half; an area that does not fit gives nothing.
            const std::uint64_t area = std::uint64_t(wLength) + 4 + value;
            if (value + std::uint64_t(wValueLength) * 2 > block.size() || area + wValueLength > block.size())
                return false;
            if (std::uint32_t(wLength - static_cast<std::uint32_t>(value)) < wValueLength) return false;
            std::u16string units(wValueLength, u'\0');
            for (std::uint16_t i = 0; i < wValueLength; ++i)
                units[i] = static_cast<char16_t>(block[value + 2 * i] | (block[value + 2 * i + 1] << 8));
            const std::string bytes = Utf16ToAnsi(units);
            std::memcpy(block.data() + area, bytes.data(), bytes.size());
            value = area;
        }
    }
    // VerQueryValueA hands the root's value over whatever its signature and
    // length, and the version is read from it: the value must hold the two
    // version words, within the block.
    if (wValueLength < kVersionWordsEnd || value + kVersionWordsEnd > block.size()) return false;
    const std::uint32_t ms = u32(value + 8), ls = u32(value + 12);
    out[0] = static_cast<std::uint16_t>(ms >> 16);
    out[1] = static_cast<std::uint16_t>(ms & 0xFFFF);
    out[2] = static_cast<std::uint16_t>(ls >> 16);
    out[3] = static_cast<std::uint16_t>(ls & 0xFFFF);
    return true;
}

// A POSIX locale name as Windows names it: pt_BR.UTF-8 is pt-BR,
// sr_RS@latin is sr-Latn-RS, ca_ES@valencia is ca-ES-valencia.
bool LanguageOf(std::string name, std::uint16_t& lang) {
    std::string modifier, country;
    if (size_t at = name.find('@'); at != std::string::npos) modifier = name.substr(at + 1), name.resize(at);
    if (size_t dot = name.find('.'); dot != std::string::npos) name.resize(dot);
    if (size_t us = name.find('_'); us != std::string::npos) country = name.substr(us + 1), name.resize(us);
    if (name.empty() || name == "C" || name == "POSIX") return false;
    if (modifier == "latin") modifier = "Latn";
    else if (modifier == "cyrillic") modifier = "Cyrl";
    else if (modifier == "euro") modifier.clear();
    std::string windows = name;
    const bool script = modifier.size() == 4;
    if (script) windows += "-" + modifier;
    if (!country.empty()) windows += "-" + country;
    if (!script && !modifier.empty()) windows += "-" + modifier;
    for (char& c : windows) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    const auto* end = std::end(kLocaleIds);
    const auto* it = std::lower_bound(std::begin(kLocaleIds), end, windows,
                                      [](const LocaleId& e, const std::string& n) { return std::strcmp(e.name, n.c_str()) < 0; });
    if (it == end || windows != it->name) return false;
    lang = static_cast<std::uint16_t>(it->lcid & 0xFFFF);
    return true;
}

std::string LocaleVariable(const char* category) {
    for (const char* var : {"LC_ALL", category, "LANG"}) {
        const char* v = std::getenv(var);
        if (v != nullptr && *v != '\0') return v;
    }
    return "C";
}

std::vector<std::uint16_t> LanguageOrder(const ResourceLanguages& l, bool ownReading) {
    std::vector<std::uint16_t> list;
    Push(list, 0x0000);
    Push(list, l.user);  // the thread's locale
    Push(list, l.user);
    Push(list, Primary(l.user));
    if (ownReading) Push(list, static_cast<std::uint16_t>(Primary(l.user) | 0x0400));
    Push(list, l.system);
    Push(list, Primary(l.system));
    if (ownReading) Push(list, static_cast<std::uint16_t>(Primary(l.system) | 0x0400));
    Push(list, 0x0409);
    return list;
}

}  // namespace

ResourceLanguages ResourceLanguagesFromLocale() {
    ResourceLanguages l;
    // Windows takes the locale the C library sets from the environment; one
    // this machine lacks leaves every category at "C".
    locale_t probe = ::newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (probe == static_cast<locale_t>(0)) return l;
    ::freelocale(probe);
    std::uint16_t lang;
    if (LanguageOf(LocaleVariable("LC_CTYPE"), lang)) l.system = lang;
    l.user = LanguageOf(LocaleVariable("LC_MESSAGES"), lang) ? lang : l.system;
    return l;
}

bool ReadFixedFileVersion(const unsigned char* data, std::size_t size, const ResourceLanguages& languages,
                          std::uint16_t out[4]) {
    if (data == nullptr) return false;
    const Image img(data, size);
    std::uint16_t mz, pe;
    std::uint32_t lfanew, signature;
    if (!img.U16(0, mz) || mz != 0x5A4D || !img.U32(0x3C, lfanew)) return false;
    if (img.U32(lfanew, signature) && signature == 0x00004550) {
        // The loader maps it as a data file; what it does not find is not
        // looked for again.
        Headers h;
        std::uint64_t offset;
        std::uint32_t length;
        return ReadHeaders(img, h) &&
               Loader(img, h).Find(LanguageOrder(languages, false), offset, length) == Loader::Found &&
               FixedBlock(img, offset, length, false, out);
    }
    // Refused by the loader: version.dll reads the file itself, for which
    // "PE" is enough.
    if (!img.U16(lfanew, pe) || pe != 0x4550) return false;
    FileReader reader(img, lfanew);
    std::uint64_t offset;
    std::uint32_t length;
    return reader.Find(LanguageOrder(languages, true), offset, length) && FixedBlock(img, offset, length, true, out);
}

bool ReadFixedFileVersion(const unsigned char* data, std::size_t size, std::uint16_t out[4]) {
    return ReadFixedFileVersion(data, size, ResourceLanguagesFromLocale(), out);
}

std::string FileVersionText(const std::string& path) {
    const std::string none = "0.0.0.0";
    const FileDescriptor fd(OpenRegularFile(path));
    if (!fd) return none;
    struct stat st {};
    std::uint16_t v[4];
    bool found = false;
    if (::fstat(fd.get(), &st) == 0 && st.st_size > 0) {
        const std::size_t size = static_cast<std::size_t>(st.st_size);
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
        if (map != MAP_FAILED) {
            found = ReadFixedFileVersion(static_cast<const unsigned char*>(map), size, v);
            ::munmap(map, size);
        }
    }
    if (!found) return none;
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned(v[0]), unsigned(v[1]), unsigned(v[2]), unsigned(v[3]));
    return text;
}

}  // namespace win

#pragma once
// Builds small PE images with a .rsrc section holding a version resource,
// byte by byte, so the version reader can be tried on exact, known layouts
// and on every kind of damage without a Windows toolchain.
#include <cstdint>
#include <string>
#include <vector>

namespace pebuilder {

struct Options {
    bool pe32plus = false;
    std::uint16_t version[4] = {1, 2, 3, 4};
    // Extra entries in the type directory ahead of RT_VERSION: a named one
    // and RT_ICON, as real modules have.
    bool otherTypes = false;
};

// Offsets of the interesting places in the built image, for the tests that
// damage one of them.
struct Layout {
    std::uint32_t peOffset = 0x40;
    std::uint32_t optional = 0;         // optional header
    std::uint32_t resourceEntry = 0;    // data directory 2 (RVA, size)
    std::uint32_t section = 0;          // the .rsrc section header
    std::uint32_t rsrc = 0x200;         // file offset of the resource section
    std::uint32_t rsrcRva = 0x1000;
    std::uint32_t typeDir = 0, typeEntryVersion = 0, nameDir = 0, langDir = 0, dataEntry = 0;  // rsrc-relative
    std::uint32_t block = 0;            // VS_VERSIONINFO, rsrc-relative
    std::uint32_t fixed = 0;            // VS_FIXEDFILEINFO, rsrc-relative
    std::uint32_t end = 0;              // image size
};

class Bytes {
public:
    std::vector<unsigned char> b;
    void Grow(std::size_t n) {
        if (b.size() < n) b.resize(n, 0);
    }
    void U8(std::size_t at, unsigned v) {
        Grow(at + 1);
        b[at] = static_cast<unsigned char>(v);
    }
    void U16(std::size_t at, unsigned v) {
        U8(at, v & 0xFF);
        U8(at + 1, (v >> 8) & 0xFF);
    }
    void U32(std::size_t at, std::uint32_t v) {
        U16(at, v & 0xFFFF);
        U16(at + 2, v >> 16);
    }
    std::uint32_t Get32(std::size_t at) const {
        return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
    }
};

inline std::vector<unsigned char> Build(const Options& o, Layout* layoutOut = nullptr) {
    Bytes f;
    Layout L;
    // DOS header: "MZ" and e_lfanew.
    f.U16(0, 0x5A4D);
    f.U32(0x3C, L.peOffset);
    // PE signature and COFF header.
    f.U32(L.peOffset, 0x00004550);
    const std::uint32_t coff = L.peOffset + 4;
    const std::uint16_t optionalSize = o.pe32plus ? 240 : 224;
    f.U16(coff + 0, o.pe32plus ? 0x8664 : 0x014C);
    f.U16(coff + 2, 1);  // one section
    f.U16(coff + 16, optionalSize);
    f.U16(coff + 18, 0x2102);  // executable image, DLL
    // Optional header: magic, alignments, 16 data directories.
    L.optional = coff + 20;
    f.U16(L.optional, o.pe32plus ? 0x20B : 0x10B);
    f.U32(L.optional + 32, 0x1000);  // section alignment
    f.U32(L.optional + 36, 0x200);   // file alignment
    const std::uint32_t countField = o.pe32plus ? 108 : 92;
    f.U32(L.optional + countField, 16);
    L.resourceEntry = L.optional + (o.pe32plus ? 112 : 96) + 2 * 8;
    L.section = L.optional + optionalSize;

    // The resource section.
    Bytes r;
    std::uint32_t at = 0;
    auto directory = [&](unsigned named, unsigned numbered) {
        const std::uint32_t d = at;
        r.U16(d + 12, named);
        r.U16(d + 14, numbered);
        at += 16 + 8 * (named + numbered);
        return d;
    };
    L.typeDir = directory(o.otherTypes ? 1 : 0, o.otherTypes ? 2 : 1);
    std::uint32_t entry = L.typeDir + 16;
    std::uint32_t iconDir = 0, namedDir = 0;
    if (o.otherTypes) {
        namedDir = directory(0, 0);  // empty, never entered
        iconDir = directory(0, 0);
    }
    L.nameDir = directory(0, 1);
    L.langDir = directory(0, 1);
    L.dataEntry = at;
    at += 16;
    // A name string for the named type entry: length-prefixed UTF-16.
    std::uint32_t nameString = at;
    if (o.otherTypes) {
        r.U16(at, 3);
        r.U16(at + 2, 'P');
        r.U16(at + 4, 'N');
        r.U16(at + 6, 'G');
        at += 8;
    }
    if (o.otherTypes) {
        r.U32(entry, 0x80000000u | nameString);
        r.U32(entry + 4, 0x80000000u | namedDir);
        entry += 8;
        r.U32(entry, 3);  // RT_ICON
        r.U32(entry + 4, 0x80000000u | iconDir);
        entry += 8;
    }
    L.typeEntryVersion = entry;
    r.U32(entry, 16);  // RT_VERSION
    r.U32(entry + 4, 0x80000000u | L.nameDir);
    r.U32(L.nameDir + 16, 1);  // VS_VERSION_INFO
    r.U32(L.nameDir + 20, 0x80000000u | L.langDir);
    r.U32(L.langDir + 16, 0x0409);
    r.U32(L.langDir + 20, L.dataEntry);  // a data entry: high bit clear

    at = (at + 3) & ~3u;
    L.block = at;
    const std::u16string key = u"VS_VERSION_INFO";
    std::uint32_t p = L.block + 6;
    for (char16_t c : key) {
        r.U16(p, c);
        p += 2;
    }
    r.U16(p, 0);
    p += 2;
    p = (p + 3) & ~3u;
    L.fixed = p;
    r.U32(p + 0, 0xFEEF04BD);
    r.U32(p + 4, 0x00010000);
    r.U32(p + 8, (std::uint32_t(o.version[0]) << 16) | o.version[1]);
    r.U32(p + 12, (std::uint32_t(o.version[2]) << 16) | o.version[3]);
    r.U32(p + 16, 0x00070008);  // product version, different on purpose
    r.U32(p + 20, 0x00090000);
    r.U32(p + 24, 0x3F);
    r.U32(p + 32, 0x00040004);  // VOS_NT_WINDOWS32
    r.U32(p + 36, 2);           // VFT_DLL
    r.Grow(p + 52);  // the date words stay zero
    p += 52;
    const std::uint32_t blockLength = p - L.block;
    r.U16(L.block, blockLength);
    r.U16(L.block + 2, 52);
    r.U16(L.block + 4, 0);
    r.U32(L.dataEntry, L.rsrcRva + L.block);
    r.U32(L.dataEntry + 4, blockLength);
    const std::uint32_t rsrcSize = static_cast<std::uint32_t>(r.b.size());

    f.U32(L.resourceEntry, L.rsrcRva);
    f.U32(L.resourceEntry + 4, rsrcSize);
    const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
    for (int i = 0; i < 8; ++i) f.U8(L.section + i, static_cast<unsigned char>(name[i]));
    f.U32(L.section + 8, rsrcSize);    // virtual size
    f.U32(L.section + 12, L.rsrcRva);  // virtual address
    f.U32(L.section + 16, rsrcSize);   // raw size: the file ends with the resource
    f.U32(L.section + 20, L.rsrc);
    f.U32(L.section + 36, 0x40000040);  // initialised data, readable
    f.Grow(L.rsrc);
    f.b.insert(f.b.end(), r.b.begin(), r.b.end());
    L.end = static_cast<std::uint32_t>(f.b.size());
    if (layoutOut) *layoutOut = L;
    return f.b;
}

}  // namespace pebuilder

/* The Windows side of the comparison tier: answers, with Windows' own calls,
 * the questions the project's readers answer. Built with mingw-w64, run
 * under Wine. One process reads many cases: every line of the command file
 * is one call, every output line its answer (flushed at once, so that a
 * case that crashes the probe is known by the answers before it).
 *
 *   probe.exe COMMANDS OUTPUT
 *
 * Arguments are hexadecimal bytes ("-" for a null pointer, "." for an empty
 * text); answers are hexadecimal too. Commands:
 *   S file section key default size  GetPrivateProfileStringA into a buffer
 *                                    of size bytes: "ret bytes[0..ret)"
 *   L file section                   the section's keys as the program lists
 *                                    them: GetPrivateProfileStringA with no
 *                                    key into a buffer grown until the list
 *                                    fits, split up to the first empty name
 *   R file section                   that listing, each key with its value
 *                                    read by GetPrivateProfileStringA (2048
 *                                    bytes, default ""): "name=value" items
 *   V file                           GetFileVersionInfoSizeA,
 *                                    GetFileVersionInfoA, VerQueryValueA "\":
 *                                    "size ok qok len signature ms ls at"
 *                                    (at: the value's offset in the block)
 *   M                                MultiByteToWideChar(1252) of each byte
 *   W flags                          WideCharToMultiByte(1252, flags) of
 *                                    each of the 65,536 code units alone
 *   w flags utf16le                  WideCharToMultiByte(1252) of a text
 *   F file                           GetFileAttributesA finds the file: 1/0
 *   C file                           CreateFileA makes a new file: 1/0
 *   K key value                      RegOpenKeyExA(HKEY_LOCAL_MACHINE) and
 *                                    RegQueryValueExA: "open found type data"
 *   N                                every locale EnumSystemLocalesEx knows:
 *                                    "name lcid" items
 *   U                                GetUserDefaultLangID and
 *                                    GetSystemDefaultLangID
 */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static FILE *out;

static int HexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/* Decodes one argument in place; returns NULL for "-". */
static char *Arg(char *s, size_t *len) {
    size_t n = 0;
    if (s == NULL || strcmp(s, "-") == 0) {
        if (len) *len = 0;
        return NULL;
    }
    if (strcmp(s, ".") == 0) {
        s[0] = 0;
        if (len) *len = 0;
        return s;
    }
    for (size_t i = 0; s[i] && s[i + 1]; i += 2) s[n++] = (char)(HexValue(s[i]) * 16 + HexValue(s[i + 1]));
    s[n] = 0;
    if (len) *len = n;
    return s;
}

static void Hex(const void *p, size_t n) {
    const unsigned char *b = p;
    if (n == 0) fputc('.', out);
    for (size_t i = 0; i < n; ++i) fprintf(out, "%02x", b[i]);
}

static void Profile(char **a) {
    const char *file = Arg(a[0], NULL), *section = Arg(a[1], NULL), *key = Arg(a[2], NULL);
    const char *def = Arg(a[3], NULL);
    DWORD size = (DWORD)strtoul(a[4], NULL, 10);
    char *buf = malloc(size + 2);
    memset(buf, 0xCC, size + 2);
    DWORD ret = GetPrivateProfileStringA(section, key, def, buf, size, file);
    fprintf(out, "%lu ", (unsigned long)ret);
    Hex(buf, ret);
    free(buf);
}

/* The program's TIniFile lists a section's keys into a buffer that grows
 * while the listing fills it, and splits the list up to an empty name. */
static char *Listing(const char *file, const char *section) {
    DWORD size = 16384;
    while (1) {
        char *list = calloc(1, size + 2);
        DWORD n = GetPrivateProfileStringA(section, NULL, NULL, list, size, file);
        if (n < size - 2) return list;
        free(list);
        size *= 4;
    }
}

static void Keys(char **a) {
    const char *file = Arg(a[0], NULL), *section = Arg(a[1], NULL);
    char *list = Listing(file, section);
    int first = 1;
    for (char *p = list; *p; p += strlen(p) + 1) {
        if (!first) fputc(' ', out);
        first = 0;
        Hex(p, strlen(p));
    }
    if (first) fputc('-', out);
    free(list);
}

/* A section's values as the program's TIniFile reads them: the listing,
 * then each listed key read into a buffer of 2048 bytes. */
static void SectionValues(char **a) {
    const char *file = Arg(a[0], NULL), *section = Arg(a[1], NULL);
    char *list = Listing(file, section), value[2048];
    int first = 1;
    for (char *p = list; *p; p += strlen(p) + 1) {
        DWORD n = GetPrivateProfileStringA(section, p, "", value, sizeof value, file);
        if (!first) fputc(' ', out);
        first = 0;
        Hex(p, strlen(p));
        fputc('=', out);
        Hex(value, n);
    }
    if (first) fputc('-', out);
    free(list);
}

static void Version(char **a) {
    const char *file = Arg(a[0], NULL);
    DWORD handle = 0, size = GetFileVersionInfoSizeA(file, &handle);
    unsigned ok = 0, qok = 0, len = 0;
    unsigned long sig = 0, ms = 0, ls = 0, at = 0;
    /* A damaged resource can claim any size; what a program could not
     * allocate it would not read either. */
    void *block = size != 0 && size < (64u << 20) ? calloc(1, size) : NULL;
    if (block != NULL && GetFileVersionInfoA(file, 0, size, block)) {
        VS_FIXEDFILEINFO *info = NULL;
        UINT n = 0;
        ok = 1;
        if (VerQueryValueA(block, "\\", (void **)&info, &n) && info != NULL) {
            qok = 1;
            len = n;
            at = (unsigned long)((char *)info - (char *)block);
            /* The two version words end 16 bytes in: what a reader of the
               version takes, whatever the block's length. */
            if (n >= 4) sig = info->dwSignature;
            if (n >= 16) {
                ms = info->dwFileVersionMS;
                ls = info->dwFileVersionLS;
            }
        }
    }
    fprintf(out, "%lu %u %u %u %08lx %08lx %08lx %lu", (unsigned long)size, ok, qok, len, sig, ms, ls, at);
    free(block);
}

static void AllBytes(void) {
    for (int b = 0; b < 256; ++b) {
        char c = (char)b;
        WCHAR w = 0xFFFF;
        int n = MultiByteToWideChar(1252, 0, &c, 1, &w, 1);
        fprintf(out, "%s%04x", b ? " " : "", n == 1 ? (unsigned)w : 0xFFFFFu);
    }
}

static void AllUnits(char **a) {
    DWORD flags = (DWORD)strtoul(a[0], NULL, 16);
    for (unsigned u = 0; u < 0x10000; ++u) {
        WCHAR w = (WCHAR)u;
        char b[8];
        int n = WideCharToMultiByte(1252, flags, &w, 1, b, sizeof b, NULL, NULL);
        /* One byte each; anything else shows as "--". */
        if (n == 1) fprintf(out, "%02x", (unsigned char)b[0]);
        else fputs("--", out);
    }
}

static void Units(char **a) {
    DWORD flags = (DWORD)strtoul(a[0], NULL, 16);
    size_t len;
    char *text = Arg(a[1], &len);
    char b[4096];
    int n = WideCharToMultiByte(1252, flags, (const WCHAR *)text, (int)(len / 2), b, sizeof b, NULL, NULL);
    Hex(b, n > 0 ? (size_t)n : 0);
}

static void Exists(char **a) {
    const char *file = Arg(a[0], NULL);
    fputs(GetFileAttributesA(file) != INVALID_FILE_ATTRIBUTES ? "1" : "0", out);
}

static void Create(char **a) {
    const char *file = Arg(a[0], NULL);
    HANDLE h = CreateFileA(file, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    fputs(h != INVALID_HANDLE_VALUE ? "1" : "0", out);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

static void Registry(char **a) {
    const char *key = Arg(a[0], NULL), *name = Arg(a[1], NULL);
    HKEY h;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS) {
        fputs("0 0 0 .", out);
        return;
    }
    static BYTE data[1 << 20];
    DWORD type = 0, size = sizeof data;
    LONG rc = RegQueryValueExA(h, name, NULL, &type, data, &size);
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS) {
        fputs("1 0 0 .", out);
        return;
    }
    fprintf(out, "1 1 %lu ", (unsigned long)type);
    Hex(data, size);
}

static BOOL CALLBACK OneLocale(LPWSTR name, DWORD flags, LPARAM first) {
    char n[LOCALE_NAME_MAX_LENGTH * 2];
    (void)flags;
    WideCharToMultiByte(CP_UTF8, 0, name, -1, n, sizeof n, NULL, NULL);
    if (n[0] == 0) return TRUE;
    if (!*(int *)first) fputc(' ', out);
    *(int *)first = 0;
    fprintf(out, "%s %04lx", n, (unsigned long)LocaleNameToLCID(name, 0));
    return TRUE;
}

static void Locales(void) {
    int first = 1;
    EnumSystemLocalesEx(OneLocale, 0, (LPARAM)&first, NULL);
}

int main(int argc, char **argv) {
    if (argc != 3) return 2;
    FILE *in = fopen(argv[1], "rb");
    out = fopen(argv[2], "wb");
    if (in == NULL || out == NULL) return 2;
    static char line[1 << 20];
    while (fgets(line, sizeof line, in)) {
        char *a[8] = {0};
        int n = 0;
        for (char *t = strtok(line, " \r\n"); t && n < 8; t = strtok(NULL, " \r\n")) a[n++] = t;
        if (n == 0) continue;
        switch (a[0][0]) {
            case 'S': Profile(a + 1); break;
            case 'L': Keys(a + 1); break;
            case 'R': SectionValues(a + 1); break;
            case 'V': Version(a + 1); break;
            case 'M': AllBytes(); break;
            case 'W': AllUnits(a + 1); break;
            case 'w': Units(a + 1); break;
            case 'F': Exists(a + 1); break;
            case 'C': Create(a + 1); break;
            case 'K': Registry(a + 1); break;
            case 'N': Locales(); break;
            case 'U': fprintf(out, "%04x %04x", GetUserDefaultLangID(), GetSystemDefaultLangID()); break;
            default: fputs("?", out); break;
        }
        fputc('\n', out);
        fflush(out);
    }
    fclose(out);
    return 0;
}

// medida-fontes [regular.ttf bold.ttf]...: how close each candidate comes to
// Segoe UI in the texts the window lays out in it. Without arguments it
// measures the Debian fonts listed below that are installed.
//
// The references: lblVersao's design size ("1.0.0.0" at 8 pt, 33 x 13), and
// Segoe UI's advance widths (2048 units to the em, as Microsoft publishes
// them with Selawik, its metric-compatible open counterpart) for the digit
// "0" and the column titles at 8 pt (11 px) and the caption "Terminais" at
// 10 pt (13 px) bold. Titles are measured word by word (the published set
// has no space). Each text is measured as the window measures it (Qt's
// integer advances at that pixel size); the error of a candidate is its
// largest relative error, and the smallest error wins.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>

namespace {

// Segoe UI advance widths, regular and bold, for the letters the texts use.
const std::map<char, int> kRegular = {
    {'0', 1104}, {'1', 1104}, {'.', 444}, {'C', 1268}, {'H', 1454}, {'S', 1088}, {'T', 1073},
    {'V', 1272}, {'a', 1042}, {'d', 1206}, {'e', 1071}, {'g', 1206}, {'i', 496}, {'l', 496},
    {'m', 1764}, {'o', 1200}, {'r', 712},  {'s', 869},  {'t', 694},  {'u', 1159},
};
const std::map<char, int> kBold = {
    {'T', 1200}, {'a', 1102}, {'e', 1108}, {'i', 582}, {'m', 1876}, {'n', 1239}, {'r', 815}, {'s', 901},
};

double SegoeWidth(const std::string& text, bool bold, int pixels) {
    const auto& table = bold ? kBold : kRegular;
    int units = 0;
    for (char c : text) units += table.at(c);
    return units * pixels / 2048.0;
}

struct Medida {
    std::string what;
    double reference;
    bool bold;
    int pixels;
    std::string text;
    bool height;  // the text's height instead of its width
};

std::vector<Medida> Medidas() {
    std::vector<Medida> m = {
        {"lblVersao width", 33, false, 11, "1.0.0.0", false},
        {"lblVersao height", 13, false, 11, "1.0.0.0", true},
        {"digit 0", SegoeWidth("0", false, 11), false, 11, "0", false},
        {"caption", SegoeWidth("Terminais", true, 13), true, 13, "Terminais", false},
    };
    for (const char* w : {"Status", "Cod.", "Term.", "Codigo", "Validador", "Hard", "Code"})
        m.push_back({std::string("title ") + w, SegoeWidth(w, false, 11), false, 11, w, false});
    return m;
}

struct Candidata {
    const char* package;
    const char* regular;
    const char* bold;
};

const Candidata kDebian[] = {
    {"fonts-dejavu-core", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
     "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
    {"fonts-wine", "/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"},
    {"fonts-open-sans", "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf",
     "/usr/share/fonts/truetype/open-sans/OpenSans-Bold.ttf"},
    {"fonts-noto-core", "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
     "/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf"},
    {"fonts-liberation2", "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
     "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"},
    {"fonts-crosextra-carlito", "/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf",
     "/usr/share/fonts/truetype/crosextra/Carlito-Bold.ttf"},
    {"fonts-cantarell", "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf",
     "/usr/share/fonts/opentype/cantarell/Cantarell-Bold.otf"},
    {"fonts-lato", "/usr/share/fonts/truetype/lato/Lato-Regular.ttf", "/usr/share/fonts/truetype/lato/Lato-Bold.ttf"},
    {"fonts-roboto-unhinted", "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf",
     "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf"},
    {"fonts-freefont-ttf", "/usr/share/fonts/truetype/freefont/FreeSans.ttf",
     "/usr/share/fonts/truetype/freefont/FreeSansBold.ttf"},
    {"fonts-inter", "/usr/share/fonts/opentype/inter/Inter-Regular.otf", "/usr/share/fonts/opentype/inter/Inter-Bold.otf"},
    {"fonts-clear-sans", "/usr/share/fonts/truetype/clear-sans/ClearSans-Regular.ttf",
     "/usr/share/fonts/truetype/clear-sans/ClearSans-Bold.ttf"},
    {"fonts-oxygen", "/usr/share/fonts/truetype/oxygen/Oxygen-Sans.ttf",
     "/usr/share/fonts/truetype/oxygen/Oxygen-Sans-Bold.ttf"},
};

QString FamilyOf(const char* file) {
    const int id = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(file));
    const QStringList f = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    return f.isEmpty() ? QString() : f.first();
}

constexpr const char* kUso =
    "usage: medida-fontes [regular.ttf bold.ttf]...\n"
    "Measures each candidate font (a regular and a bold file) in the texts the\n"
    "window lays out in Segoe UI, against Segoe UI's own measures, and ranks\n"
    "them by their largest relative error. Without arguments it measures the\n"
    "Debian fonts it knows that are installed. It only reads.\n";

int Uso(const std::string& why) {
    std::fprintf(stderr, "medida-fontes: %s\n%s", why.c_str(), kUso);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Checked before Qt sees them: Qt would take its own options (-platform,
    // -style) and leave the rest.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUso, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (!a.empty() && a[0] == '-') return Uso("unknown option " + a);
    }
    if ((argc - 1) % 2 != 0) return Uso(std::string("no bold file for ") + argv[argc - 1]);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::vector<Candidata> candidatas;
    for (int i = 1; i + 1 < argc; i += 2) candidatas.push_back({argv[i], argv[i], argv[i + 1]});
    if (candidatas.empty())
        for (const Candidata& c : kDebian)
            if (QFile::exists(QString::fromLatin1(c.regular))) candidatas.push_back(c);

    const std::vector<Medida> medidas = Medidas();
    std::printf("%-40s", "reference");
    for (const Medida& m : medidas) std::printf(" %7.2f", m.reference);
    std::printf("\n");
    struct Resultado {
        std::string name;
        double error;
    };
    std::vector<Resultado> resultados;
    for (const Candidata& c : candidatas) {
        const QString regular = FamilyOf(c.regular);
        const QString bold = FamilyOf(c.bold);
        if (regular.isEmpty() || bold.isEmpty()) continue;
        double pior = 0;
        const std::string name = regular.toStdString() + " (" + c.package + ")";
        std::printf("%-40.40s", name.c_str());
        for (const Medida& m : medidas) {
            QFont f(m.bold ? bold : regular);
            f.setPixelSize(m.pixels);
            f.setBold(m.bold);
            const QFontMetrics fm(f);
            const int got = m.height ? fm.height() : fm.horizontalAdvance(QString::fromStdString(m.text));
            pior = std::max(pior, std::fabs(got - m.reference) / m.reference);
            std::printf(" %7d", got);
        }
        std::printf("  largest error %5.1f %%\n", pior * 100);
        resultados.push_back({name, pior});
    }
    std::sort(resultados.begin(), resultados.end(),
              [](const Resultado& a, const Resultado& b) { return a.error < b.error; });
    std::printf("\ncolumns:");
    for (const Medida& m : medidas) std::printf(" %s;", m.what.c_str());
    std::printf("\n\nranking:\n");
    for (const Resultado& r : resultados) std::printf("  %5.1f %%  %s\n", r.error * 100, r.name.c_str());
    return resultados.empty() ? 1 : 0;
}

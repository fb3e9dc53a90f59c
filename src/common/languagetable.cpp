/*
 * Turns one language bit into the text files, Qt translation and name text that go with it.
 * languageFiles() finds the row whose bit equals the value, settles the language's shared text
 * file, and then lets the first edition row with a set flag replace the text file alone. A value
 * without a row gets the English file. languageEntries() gives out the bits and name ids of the
 * same table, so both functions know the same languages.
 */
#include "languagetable.h"
#include "appconfig.h"

#include <array>

namespace {

struct LanguageRow {
    uint bit;
    const char *textFile; // null: edition files only
    const char *qtFile;   // null: no Qt translation
    // Not unique: bits 128 and 1024 both carry 1586, so a language is told apart by its bit.
    int nameTextId;
    const char *fixedEditionFile; // used when no edition row matches; null: none
};

// Qt translations are the ones that exist (Italian, Spanish, Polish and Ukrainian have their
// own; Greek has none).
constexpr LanguageRow kLanguages[] = {
    {1, "/Language/ENU.xml", nullptr, 1577, nullptr},
    {2, "/Language/CHS.xml", "/qt_zh_CN.qm", 1573, nullptr},
    {4, nullptr, "/qt_ru.qm", 1598, nullptr},
    {8, nullptr, "/qt_de.qm", 1580, "/Language/GER.xml"},
    {16, "/Language/UKR.xml", "/qt_uk.qm", 1600, nullptr},
    {32, "/Language/ITA.xml", "/qt_it.qm", 1601, nullptr},
    {64, "/Language/GRK.xml", nullptr, 1581, nullptr},
    {128, "/Language/PLK.xml", "/qt_pl.qm", 1586, nullptr},
    {256, "/Language/FRE.xml", "/qt_fr.qm", 1579, nullptr},
    {512, "/Language/SPA.xml", "/qt_es.qm", 1588, nullptr},
    {1024, "/Language/POL.xml", "/qt_pl.qm", 1586, nullptr},
    {2048, "/Language/KOREA.xml", "/qt_ko.qm", 1835, nullptr},
    {4096, "/Language/TURKEY.xml", nullptr, 1597, nullptr},
    {8192, nullptr, nullptr, 2134, "/Language/PTB.xml"},
    {16384, nullptr, nullptr, 1587, "/Language/PTG.xml"},
    {32768, nullptr, nullptr, 1596, "/Language/DUT.xml"},
    {65536, nullptr, nullptr, 1574, "/Language/EDX.xml"},
    {131072, nullptr, nullptr, 1585, "/Language/JPN.xml"},
    {262144, "/Language/BUL.xml", nullptr, 1592, nullptr},
};

// Edition-specific text files: within one language the rows are tried in order and the first
// whose flag is set wins.
struct EditionLanguageRow {
    uint bit;
    int flag;
    const char *textFile;
};
// Rows of one bit need not stand together, but their order counts: with flags 37 and 66 both set,
// bit 1 takes ENU_E66.xml, because the row for 37 comes last.
constexpr EditionLanguageRow kEditionLanguages[] = {
    {1, 9, "/Language/ENU_E09.xml"},   {1, 14, "/Language/ENU_E14.xml"},
    {1, 21, "/Language/ENU_E21.xml"},  {1, 26, "/Language/ENU_E26.xml"},
    {1, 27, "/Language/ENU_E27.xml"},  {1, 28, "/Language/ENU_E28.xml"},
    {1, 30, "/Language/ENU_E30.xml"},  {1, 32, "/Language/ENU_E32.xml"},
    {1, 33, "/Language/ENU_E33.xml"},  {1, 34, "/Language/ENU_E34.xml"},
    {1, 35, "/Language/ENU_E35.xml"},  {1, 36, "/Language/ENU_E36.xml"},
    {1, 38, "/Language/ENU_E38.xml"},  {1, 39, "/Language/ENU_E39.xml"},
    {1, 40, "/Language/ENU_E40.xml"},  {1, 42, "/Language/ENU_E42.xml"},
    {1, 46, "/Language/ENU_E46.xml"},  {1, 48, "/Language/ENU_E48.xml"},
    {1, 49, "/Language/ENU_E49.xml"},  {1, 50, "/Language/ENU_E50.xml"},
    {1, 51, "/Language/ENU_E51.xml"},  {1, 52, "/Language/ENU_E52.xml"},
    {1, 54, "/Language/ENU_E54.xml"},  {1, 59, "/Language/ENU_E59.xml"},
    {1, 61, "/Language/ENU_E61.xml"},  {1, 65, "/Language/ENU_E65.xml"},
    {1, 66, "/Language/ENU_E66.xml"},  {2, 9, "/Language/CHS_E09.xml"},
    {2, 14, "/Language/CHS_E14.xml"},  {4, 23, "/Language/RUS_E23.xml"},
    {4, 25, "/Language/RUS_E25.xml"},  {4, 37, "/Language/RUS_E37.xml"},
    {4, 41, "/Language/RUS_E41.xml"},  {8, 21, "/Language/GER_E21.xml"},
    {16, 25, "/Language/UKR_E25.xml"}, {32, 27, "/Language/ITA_E27.xml"},
    {256, 28, "/Language/FRE_E28.xml"}, {512, 30, "/Language/SPA_E30.xml"},
    {1024, 32, "/Language/POL_E32.xml"}, {2048, 33, "/Language/KOREA_E33.xml"},
    {4096, 34, "/Language/TURKEY_E34.xml"}, {8192, 35, "/Language/PTB_E35.xml"},
    {32768, 36, "/Language/DUT_E36.xml"}, {4, 52, "/Language/RUS_E52.xml"},
    {1, 37, "/Language/ENU_E37.xml"},
};
// A row added or dropped stops the build until this count is changed with it.
static_assert(sizeof kEditionLanguages / sizeof kEditionLanguages[0] == 45);

} // namespace

LanguageFiles languageFiles(uint current, const AppConfig *config)
{
    for (const LanguageRow &row : kLanguages) {
        // Equality, not a mask test: a value with two bits set, such as 3, matches no row and ends
        // at the English fallback.
        if (row.bit != current)
            continue;
        LanguageFiles out;
        out.qtTranslation = row.qtFile ? QString::fromLatin1(row.qtFile) : QString();
        out.nameTextId = row.nameTextId;
        // Bit 8 has no textFile and takes GER.xml from fixedEditionFile; bit 4 has neither and
        // takes the English file, yet keeps qt_ru.qm as its Qt translation.
        if (row.textFile)
            out.sharedTextFile = QString::fromLatin1(row.textFile);
        else if (row.fixedEditionFile)
            out.sharedTextFile = QString::fromLatin1(row.fixedEditionFile);
        else
            out.sharedTextFile = QString::fromLatin1(kEnglishTextFile); // no file of its own: English
        // The shared file stays known beside the edition's: bit 8 with flag 21 set gives
        // GER_E21.xml as textFile and GER.xml as sharedTextFile. With a null config both stay the
        // same.
        out.textFile = out.sharedTextFile;
        if (config) {
            for (const EditionLanguageRow &e : kEditionLanguages) {
                if (e.bit == current && config->flag(e.flag)) {
                    out.textFile = QString::fromLatin1(e.textFile);
                    break;
                }
            }
        }
        return out;
    }
    const QString english = QString::fromLatin1(kEnglishTextFile);
    return LanguageFiles{english, english, QString(), 0};
}

const LanguageEntry *languageEntries(int *count)
{
    constexpr size_t n = sizeof kLanguages / sizeof kLanguages[0];
    // Built once, on the first call, and kept until the process ends, so the returned pointer
    // stays valid between calls and the caller must not free it. Entries keep the table's order.
    static const std::array<LanguageEntry, n> entries = [] {
        std::array<LanguageEntry, n> out{};
        for (size_t i = 0; i < n; ++i)
            out[i] = {kLanguages[i].bit, kLanguages[i].nameTextId};
        return out;
    }();
    if (count)
        *count = int(n);
    return entries.data();
}

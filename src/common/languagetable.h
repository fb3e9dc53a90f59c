#pragma once

#include <QString>

class AppConfig;

// The language files chosen by the current-language bit, both relative to the program folder
// ("/Language/ENU.xml"); qtTranslation is empty when the language has none.
struct LanguageFiles {
    QString textFile;
    // The language's own file, which an edition's text file stands in for: the one read when
    // the program folder holds no file of the edition. Equal to textFile without an edition file.
    QString sharedTextFile;
    QString qtTranslation;
    int nameTextId = 0; // UI text with the language's display name; 0 for an unknown value
};

inline constexpr const char *kEnglishTextFile = "/Language/ENU.xml";

// languageCurrent holds one bit; any other value selects English. Edition flags pick
// edition-specific text files where the edition has them.
LanguageFiles languageFiles(uint languageCurrent, const AppConfig *config);

// The language bits with their display-name texts, in table order (for the settings page).
struct LanguageEntry {
    uint bit;
    int nameTextId;
};
const LanguageEntry *languageEntries(int *count);

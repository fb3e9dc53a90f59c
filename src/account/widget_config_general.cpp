/*
 * Shows the general settings and hands the operator's choices back through getters. The
 * constructor fills both lists and most check boxes from AppConfig, or with fallback values when
 * there is none, and connects the tool-tip slots afterwards, so they run for later changes only.
 * The language list is built from a bit mask and each entry carries its bit as item data; the
 * log-keeping list works by position. Options an edition hides still keep a value that the getters
 * return.
 */
#include "widget_config_general.h"

#include "common/appconfig.h"
#include "common/languagetable.h"
#include "common/uitexttable.h"
#include "widgets/zkcombobox.h"
#include "widgets/zkitemdelegate.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// Edition flags: 26 offers the automatic connection, 31 hides the live-view restore option.
constexpr int kAutoLiveFlag = 26;
constexpr int kNoLiveStatusFlag = 31;

// The position in this array is what the setting holds and logKeepingIndex() returns, so
// reordering it would change the meaning of values already saved.
constexpr int kLogKeepingTexts[] = {907, 908, 909};

// UI text naming a language bit; 0 for the bits no language uses.
int languageTextOf(uint bit)
{
    int count = 0;
    const LanguageEntry *entries = languageEntries(&count);
    for (int i = 0; i < count; ++i)
        if (entries[i].bit == bit)
            return entries[i].nameTextId;
    return 0;
}

// Called from the constructor's initializer list, where the QWidget base is already built and can
// serve as parent.
QCheckBox *checkBox(const char *name, QWidget *parent)
{
    auto *box = new QCheckBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setMinimumSize(322, 20);
    return box;
}
} // namespace

Widget_Config_General::Widget_Config_General(QWidget *parent)
    : QWidget(parent)
    , m_languageBox(new ZkComboBox(this))
    , m_logKeepingBox(new ZkComboBox(this))
    , m_multiSound(checkBox("mEnMultiSound", this))
    , m_autoOpenSound(checkBox("mAutoOpensound", this))
    , m_remember(checkBox("logincheckBox", this))
    , m_liveViewStatus(checkBox("statuecheckBox", this))
    , m_autoLive(checkBox("autoLivecheckBox", this))
{
    setObjectName(QStringLiteral("Widget_Config_General"));
    setFixedSize(363, 258);
    auto *languageLabel = new QLabel(uiText(900), this);
    languageLabel->setObjectName(QStringLiteral("languagelabel"));
    auto *logLabel = new QLabel(uiText(901), this);
    logLabel->setObjectName(QStringLiteral("viewlabel_2"));
    m_languageBox->setObjectName(QStringLiteral("languagecomboBox"));
    m_languageBox->setFixedSize(165, 25);
    m_languageBox->setIconSize(QSize(160, 18));
    // Each box has a delegate of its own, since Qt does not allow two combo boxes to share one.
    m_languageBox->setItemDelegate(new ZkItemDelegate(m_languageBox));
    m_logKeepingBox->setObjectName(QStringLiteral("logKTimecomboBox"));
    m_logKeepingBox->setFixedSize(165, 25);
    m_logKeepingBox->setItemDelegate(new ZkItemDelegate(m_logKeepingBox));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 0, 0);
    column->setSpacing(10);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->addWidget(languageLabel, 0, 0);
    grid->addWidget(m_languageBox, 0, 1);
    grid->addWidget(logLabel, 1, 0);
    grid->addWidget(m_logKeepingBox, 1, 1);
    grid->setColumnStretch(2, 1);
    column->addLayout(grid);
    // A hidden box takes no room in the column, so the boxes an edition leaves out make no gap.
    for (QCheckBox *box : {m_multiSound, m_autoOpenSound, m_remember, m_liveViewStatus, m_autoLive})
        column->addWidget(box);
    column->addStretch(1);

    const AppConfig *config = AppConfig::instance();
    fillLanguages();
    for (int textId : kLogKeepingTexts)
        m_logKeepingBox->addItem(uiText(textId));
    // A stored value outside the list counts as the first entry (7 days), so it shows as such.
    const int keeping = config ? config->logKeepingTime.value() : 0;
    m_logKeepingBox->setCurrentIndex(keeping >= 0 && keeping < m_logKeepingBox->count() ? keeping : 0);

    // The remembered login is the one box not filled from AppConfig here; it starts unticked and
    // setRememberLogin() sets it.
    m_multiSound->setChecked(config && config->enableMultiSound.value());
    // Never shown, but its value is kept and saved.
    m_autoOpenSound->setChecked(config && config->autoOpenSound.value());
    m_autoOpenSound->hide();
    m_liveViewStatus->setChecked(config && config->liveViewStatus.value());
    m_liveViewStatus->setVisible(!AppConfig::editionFlag(kNoLiveStatusFlag));
    m_autoLive->setChecked(config && config->autoLive.value());
    m_autoLive->setVisible(AppConfig::editionFlag(kAutoLiveFlag));

    connect(m_languageBox, &QComboBox::currentTextChanged, this, &Widget_Config_General::Languageboxtip);
    connect(m_logKeepingBox, &QComboBox::currentTextChanged, this, &Widget_Config_General::LogKTimeboxtip);

    m_multiSound->setText(uiText(902));
    m_autoOpenSound->setText(uiText(905));
    m_remember->setText(uiText(903));
    if (!AppConfig::editionFlag(kNoLiveStatusFlag))
        m_liveViewStatus->setText(uiText(904));
    m_autoLive->setText(QStringLiteral("Automatic connection to devices "));
}

// Example: a mask of 5 and a current language of 4 give two entries, bit 1 at position 0 and bit 4
// at position 1, and position 1 is selected. A current language missing from the mask leaves the
// first entry selected.
void Widget_Config_General::fillLanguages()
{
    const AppConfig *config = AppConfig::instance();
    const uint mask = config ? config->languageMask.value() : 1u;
    const uint current = config ? config->languageCurrent.value() : 1u;
    m_languageBox->clear();
    int selected = 0;
    for (int bit = 0; bit < kLanguageBits; ++bit) {
        // The shift is done on an unsigned value, as bit 31 would not fit in a signed int.
        const uint value = 1u << bit;
        if (!(mask & value))
            continue;
        if (value == current)
            selected = m_languageBox->count();
        m_languageBox->addItem(uiText(languageTextOf(value)), value);
    }
    m_languageBox->setCurrentIndex(m_languageBox->count() > 0 ? selected : -1);
}

uint Widget_Config_General::selectedLanguage() const
{
    // With nothing selected currentData() is an invalid QVariant, whose toUInt() would give 0, a
    // value that is no language bit.
    const QVariant data = m_languageBox->currentData();
    return data.isValid() ? data.toUInt() : 1u;
}

int Widget_Config_General::logKeepingIndex() const
{
    return m_logKeepingBox->currentIndex();
}

bool Widget_Config_General::multiSound() const { return m_multiSound->isChecked(); }
bool Widget_Config_General::autoOpenSound() const { return m_autoOpenSound->isChecked(); }
bool Widget_Config_General::rememberLogin() const { return m_remember->isChecked(); }
bool Widget_Config_General::liveViewStatus() const { return m_liveViewStatus->isChecked(); }
bool Widget_Config_General::autoLive() const { return m_autoLive->isChecked(); }

void Widget_Config_General::setRememberLogin(bool on)
{
    m_remember->setChecked(on);
}

void Widget_Config_General::setDefaults()
{
    // The first entry is the lowest bit in the mask, which need not be 1: a mask of 6 gives 2. An
    // empty list keeps -1.
    m_languageBox->setCurrentIndex(m_languageBox->count() > 0 ? 0 : -1);
    m_logKeepingBox->setCurrentIndex(0);
    m_multiSound->setChecked(false);
    m_autoOpenSound->setChecked(false);
    m_remember->setChecked(false);
    m_autoLive->setChecked(false);
    // On by default, except where the edition hides the box and the operator could not untick it.
    m_liveViewStatus->setChecked(!AppConfig::editionFlag(kNoLiveStatusFlag));
}

void Widget_Config_General::Languageboxtip(const QString &text)
{
    m_languageBox->setToolTip(text);
}

void Widget_Config_General::LogKTimeboxtip(const QString &text)
{
    m_logKeepingBox->setToolTip(text);
}

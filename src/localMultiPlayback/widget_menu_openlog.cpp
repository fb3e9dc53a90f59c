/*
 * Shows a picked file as plain read-only text. Each change of the combo box's current index runs
 * DisplayFile, which reads the whole file into memory, has decodeLogText work out its encoding and
 * replaces the text on view. A file that cannot be opened, or yields no bytes, leaves the earlier
 * text standing.
 */
#include "widget_menu_openlog.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "widgets/zkcombobox.h"
#include "common/skinfont.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QStringDecoder>
#include <QTextEdit>

namespace {
constexpr int kTextLogFile = 1064;
constexpr int kTextOpenLog = 1065;
}

Widget_Menu_OpenLog::Widget_Menu_OpenLog(QWidget *parent)
    : Widget_DialogBase(parent)
{
    setObjectName(QStringLiteral("Widget_Menu_OpenLog"));
    resize(788, 560);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMaximumSize(890, 560);
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    auto *outerRow = new QHBoxLayout;
    outerRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    auto *row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    m_label = new QLabel(uiText(kTextLogFile), this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setFont(SkinFont::font());
    m_comboBox = new ZkFileComboBox(this);
    m_comboBox->setObjectName(QStringLiteral("comboBox"));
    m_comboBox->setFixedSize(270, 25);
    row->addWidget(m_label);
    row->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(m_comboBox);
    outerRow->addLayout(row);
    outerRow->addSpacerItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    m_textEdit = new QTextEdit(this);
    m_textEdit->setObjectName(QStringLiteral("textEdit"));
    m_textEdit->setFixedSize(770, 510);
    m_textEdit->setReadOnly(true);
    grid->addLayout(outerRow, 0, 0);
    grid->addWidget(m_textEdit, 1, 0);

    m_comboBox->setDialogTitle(uiText(kTextOpenLog));
    m_comboBox->setFileMode(QFileDialog::ExistingFile);
    if (const AppConfig *config = AppConfig::instance())
        m_comboBox->setDefaultDirectory(config->logPath.value());
    // Connected last, so that nothing the set-up above does to the box can reach DisplayFile.
    connect(m_comboBox, &QComboBox::currentIndexChanged, this, &Widget_Menu_OpenLog::DisplayFile);
}

QString Widget_Menu_OpenLog::decodeLogText(const QByteArray &bytes)
{
    // UTF-8 goes first because its strict byte patterns rarely fit other text, while GBK accepts
    // many UTF-8 sequences and would show them as wrong characters. The GBK bytes C4 E3, for
    // example, fail here: C4 opens a two-byte sequence and E3 cannot continue it.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder gbk("GBK");
    // Which named codecs exist depends on how Qt was built; without GBK the decoder is invalid and
    // this step is passed over.
    if (gbk.isValid()) {
        const QString wide = gbk.decode(bytes);
        if (!gbk.hasError())
            return wide;
    }
    // Latin-1 gives every byte a character, so this last resort cannot fail.
    return QString::fromLatin1(bytes);
}

void Widget_Menu_OpenLog::DisplayFile()
{
    // Read only: a log is shown, never changed, and read-only logs open too.
    QFile file(m_comboBox->currentText());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return;
    // As written: no case change and no markup interpretation.
    m_textEdit->setPlainText(decodeLogText(bytes));
}

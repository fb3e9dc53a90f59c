/*
 * Offers one row per alarm sound, each with a file box and a button to hear the chosen file. The
 * rows are built from a table and filled from AppConfig, falling back to the setting's default
 * where no file is stored. Choices stay in the boxes: soundFile() hands them to the caller for
 * saving, and nothing here writes to the configuration. The previews share one sound output,
 * created on first use.
 */
#include "widget_config_alarmsound.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "platform/soundoutput.h"
#include "widgets/zkcombobox.h"

#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace {
constexpr int kSoundBoxWidth = 420;
constexpr int kNameFilterText = 1390;

struct RowSpec {
    const char *label;
    int labelText;
    const char *box;
    const char *button;
    int pickerTitle;
};
// The order must match the Row values, because the constructor uses one index for this table, the
// settings, the boxes and the buttons. In another order a label would stand beside the wrong file.
constexpr RowSpec kRows[widget_config_alarmsound::RowCount] = {
    {"sound_motionlabel", 1382, "configsoundmotionBox", "hornButton_1", 1387},
    {"sound_videolabel", 1383, "configsoundvideoBox", "hornButton_2", 1388},
    {"sound_alarmlabel", 1384, "configsoundalarmBox", "hornButton_3", 1389},
};

const SettingItem<QString> *itemOf(const AppConfig *config, int row)
{
    switch (row) {
    case widget_config_alarmsound::Motion: return &config->soundMotionDetection;
    case widget_config_alarmsound::VideoException: return &config->soundVideoException;
    // Stands for AlarmInput, and a row added later would land here too until it gets its own case.
    default: return &config->soundAlarmInput;
    }
}
} // namespace

widget_config_alarmsound::widget_config_alarmsound(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("widget_config_alarmsound"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(20, 16, 20, 0);
    grid->setVerticalSpacing(12);
    const AppConfig *config = AppConfig::instance();
    // Kept beyond the first loop because the label texts are set in the second one.
    QLabel *labels[RowCount];
    for (int row = 0; row < RowCount; ++row) {
        const RowSpec &spec = kRows[row];
        labels[row] = new QLabel(this);
        labels[row]->setObjectName(QLatin1String(spec.label));
        auto *box = new ZkFileComboBox(this);
        box->setObjectName(QLatin1String(spec.box));
        auto *button = new QPushButton(this);
        button->setObjectName(QLatin1String(spec.button));
        m_boxes[row] = box;
        m_buttons[row] = button;
        grid->addWidget(labels[row], row, 0);
        grid->addWidget(box, row, 1);
        grid->addWidget(button, row, 2);

        QString file;
        if (config) {
            const SettingItem<QString> *item = itemOf(config, row);
            file = item->value();
            // An empty stored value means that no file was chosen, so the default is shown, and a
            // later Save then stores that default. Without a configuration the entry is an empty
            // text.
            if (file.isEmpty())
                file = item->defaultValue;
        }
        box->addItem(file);
        box->setCurrentIndex(0);
        box->setToolTip(file);

        box->setFixedWidth(kSoundBoxWidth);
        box->setFileMode(QFileDialog::ExistingFile);
        box->setDialogTitle(uiText(spec.pickerTitle));
        box->setNameFilter(uiText(kNameFilterText));
        button->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("config-horn"))));
        button->setIconSize(QSize(18, 18));
        button->setFixedSize(30, 25);
    }
    // Column 3 and the row after the last one are empty. They take the spare room, which keeps the
    // rows together at the top left.
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(RowCount, 1);

    connect(m_buttons[Motion], &QPushButton::clicked, this, &widget_config_alarmsound::playmotionsound);
    connect(m_buttons[VideoException], &QPushButton::clicked, this, &widget_config_alarmsound::playvideosound);
    connect(m_buttons[AlarmInput], &QPushButton::clicked, this, &widget_config_alarmsound::playalarmsound);
    for (int row = 0; row < RowCount; ++row) {
        labels[row]->setText(uiText(kRows[row].labelText));
        // A picked file becomes the box's tool tip, as the stored one was.
        ZkFileComboBox *box = m_boxes[row];
        // Connected after the boxes are filled, so the first tool tip was set by hand above. The
        // box is also the context object, so the connection ends with it.
        connect(box, &ZkFileComboBox::currentTextChanged, box, [box] { box->setToolTip(box->currentText()); });
    }
}

widget_config_alarmsound::~widget_config_alarmsound()
{
    // Null if no preview was ever started. A sound still playing is stopped when the page goes
    // away.
    if (m_preview)
        m_preview->stop();
}

QString widget_config_alarmsound::soundFile(Row row) const
{
    // Every row saves the entry it shows, an older one chosen again from its list as well.
    return m_boxes[row]->currentText();
}

// Changes only the boxes. Clearing them also drops files picked earlier, so these can't be chosen
// from the list again.
void widget_config_alarmsound::setDefaults()
{
    const AppConfig *config = AppConfig::instance();
    for (int row = 0; row < RowCount; ++row) {
        const QString file = config ? itemOf(config, row)->defaultValue : QString();
        m_boxes[row]->clear();
        m_boxes[row]->addItem(file);
        m_boxes[row]->setCurrentIndex(0);
        m_boxes[row]->setToolTip(file);
    }
}

void widget_config_alarmsound::preview(Row row)
{
    // One preview at a time: a new one stops the last. Without an audio output the silent
    // backend takes the same steps.
    if (!m_preview)
        m_preview = new SoundOutput(this);
    m_preview->stop();
    // Plays what the box shows now, so a newly picked file can be heard before it is saved.
    m_preview->play(soundFile(row));
}

void widget_config_alarmsound::playmotionsound() { preview(Motion); }
void widget_config_alarmsound::playvideosound() { preview(VideoException); }
void widget_config_alarmsound::playalarmsound() { preview(AlarmInput); }

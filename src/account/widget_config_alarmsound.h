#pragma once

#include <QWidget>

class QPushButton;
class SoundOutput;
class ZkFileComboBox;

// Alarm-sound page of the client settings: the sound file of each of three alarm kinds, each
// with a button that plays it through the platform's sound output. The dialog's Save writes
// the files.
class widget_config_alarmsound : public QWidget
{
    Q_OBJECT
public:
    enum Row { Motion = 0, VideoException = 1, AlarmInput = 2, RowCount = 3 };

    explicit widget_config_alarmsound(QWidget *parent = nullptr);
    ~widget_config_alarmsound() override;

    // The file shown in the row's box.
    QString soundFile(Row row) const;
    // Every box back to the default file; nothing is written.
    void setDefaults();

    ZkFileComboBox *soundBox(Row row) const { return m_boxes[row]; }
    QPushButton *previewButton(Row row) const { return m_buttons[row]; }
    // The page's preview sound, made by the first preview; null before.
    const SoundOutput *previewSound() const { return m_preview; }

public slots:
    void playmotionsound();
    void playvideosound();
    void playalarmsound();

private:
    void preview(Row row);

    ZkFileComboBox *m_boxes[RowCount];
    QPushButton *m_buttons[RowCount];
    SoundOutput *m_preview = nullptr;
};

#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class ZkFileComboBox;

// File page of the client settings: the folders of pictures, view recordings and reports, the
// record file type and the low-disk-space warning. It checks what the operator picks; the
// dialog's Save writes the values.
class Widget_Config_File : public QWidget
{
    Q_OBJECT
public:
    // The smallest low-space threshold accepted, in MB.
    static constexpr int kMinDiskFreeMB = 500;
    // Edition flags: the record-type row, the report-folder row.
    static constexpr int kRecordTypeFlag = 15;
    static constexpr int kReportFolderFlag = 31;

    explicit Widget_Config_File(QWidget *parent = nullptr);

    QString videoFolder() const;
    QString pictureFolder() const;
    QString reportFolder() const;
    int recordTypeIndex() const;
    // The threshold field as a decimal number; 0 when it is not one.
    int diskFreeThreshold() const;
    bool diskFreeWarning() const;

    // What Save does with a threshold below the minimum: the refusal at the field, which is
    // reset to the minimum.
    void refuseThreshold();
    // The defaults of the folders, the threshold and the warning; the record type stays.
    void setDefaults();

    ZkFileComboBox *videoBox() const { return m_videoBox; }
    ZkFileComboBox *pictureBox() const { return m_pictureBox; }
    ZkFileComboBox *reportBox() const { return m_reportBox; }
    QComboBox *recordTypeBox() const { return m_recordTypeBox; }
    QCheckBox *diskFreeBox() const { return m_diskFreeBox; }
    QLineEdit *thresholdEdit() const { return m_threshold; }
    bool recordTypeRowShown() const { return !m_recordTypeRow->isHidden(); }
    bool reportRowShown() const { return !m_reportRow->isHidden(); }
    // The UI text of the last tool tip shown at the threshold field; 0 for none (or hidden).
    int thresholdTip() const { return m_thresholdTip; }

public slots:
    void doComboBoxTextChanged();
    void dotextEditedResponse(const QString &text);
    void StateChangeRes(int state);

private:
    // A picked folder that is missing or cannot be written to: refused, and the box goes back
    // to fallback. False when refused.
    bool acceptFolder(ZkFileComboBox *box, const QString &fallback);
    void showThresholdTip(int textId);
    static void setOnlyEntry(ZkFileComboBox *box, const QString &path);

    ZkFileComboBox *m_videoBox;
    ZkFileComboBox *m_pictureBox;
    ZkFileComboBox *m_reportBox;
    QComboBox *m_recordTypeBox;
    QCheckBox *m_diskFreeBox;
    QLineEdit *m_threshold;
    QWidget *m_recordTypeRow;
    QWidget *m_reportRow;
    int m_thresholdTip = 0;
};

#pragma once
// The panels of the alarm kit page: the sensor list, the name panel of shock sensors and the
// settings panel of door contacts, PIR detectors and remote controls. The page owns the sensor
// records; the panels show them and hand their edits back.
#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"

#include <QByteArray>
#include <QList>
#include <QWidget>

class QLabel;
class QTableWidget;
class RecScheduleBox;
class ZkComboBox;

// The sensor list: kit status, delay and one row per sensor. The kit values and the row checks
// are shown as the device holds them; this page does not change them.
class AlarmKitMain : public ParamDlg
{
    Q_OBJECT
public:
    enum Column { CheckColumn = 0, IconColumn, NameColumn, IdColumn, EditColumn, kColumns };
    static constexpr int kStatusTexts[] = {1994, 1995};
    static constexpr int kDelayTexts[] = {1507, 1508, 1510, 1511}; // after the literal "0"

    explicit AlarmKitMain(QWidget *parent = nullptr);

    void initPanel();
    void setRecords(const QList<QByteArray> *records);
    void fillTable();

    int readParam() override { return 0; }
    int loadDefaultParam() override { return 0; }
    int writeParam() override { return 0; }

    QTableWidget *table() const { return m_table; }
    ZkComboBox *statusList() const { return m_status; }
    ZkComboBox *delayList() const { return m_delay; }
    // The skin icon of a sensor type; empty for a type without one.
    static QString iconName(int sensorType);

protected:
    void customEvent(QEvent *) override {}

private:
    const QList<QByteArray> *m_records = nullptr;
    QTableWidget *m_table = nullptr;
    ZkComboBox *m_status = nullptr;
    ZkComboBox *m_delay = nullptr;
};

// The name of a shock sensor.
class AlarmKitSub1 : public QWidget
{
    Q_OBJECT
public:
    explicit AlarmKitSub1(QWidget *parent = nullptr);
    void setName(const QString &name);
    QString name() const;
    LineEdit *nameEdit() const { return m_name; }

private:
    LineEdit *m_name = nullptr;
};

// Name and settings of a door contact, PIR detector or remote control: a number, a choice, a
// linked siren, three switches and the channels the sensor records.
class AlarmKitSub3 : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kChoiceTexts[] = {1509, 1512, 1513, 1515};
    static constexpr int kMaxStripChannels = 32; // the record's channel mask is one 32-bit word

    explicit AlarmKitSub3(QWidget *parent = nullptr);

    void initPanel();

    void setName(const QString &name);
    QString name() const;
    // The 24 settings bytes of a record (offsets 40 to 63); the last 8 are kept as given.
    void setSettings(const QByteArray &block);
    // False when the number field holds no value from 0 to 65535.
    bool numberValid() const;
    // The settings as shown; a number that is not valid keeps the value last given.
    QByteArray settings();
    // The sirens of the kit, in record order, and "none"; selects the sensor's linked siren.
    void fillSirenList(const QList<QByteArray> &records, int32_t linkedSirenId);

    int readParam() override { return 0; }
    int loadDefaultParam() override { return 0; }
    int writeParam() override { return 0; }

    LineEdit *nameEdit() const { return m_name; }
    LineEdit *numberEdit() const { return m_number; }
    ComboBox *choiceList() const { return m_choice; }
    ComboBox *sirenList() const { return m_siren; }
    CheckBox *sirenBox() const { return m_sirenBox; }
    CheckBox *box1475() const { return m_box1475; }
    CheckBox *box1476() const { return m_box1476; }
    CheckBox *box1998() const { return m_box1998; }
    GroupBox *recordGroup() const { return m_group; }
    RecScheduleBox *channelStrip() const { return m_strip; }

private:
    QByteArray m_block;
    LineEdit *m_name = nullptr;
    LineEdit *m_number = nullptr;
    ComboBox *m_choice = nullptr;
    ComboBox *m_siren = nullptr;
    CheckBox *m_sirenBox = nullptr;
    CheckBox *m_box1475 = nullptr;
    CheckBox *m_box1476 = nullptr;
    CheckBox *m_box1998 = nullptr;
    GroupBox *m_group = nullptr;
    class QVBoxLayout *m_groupLayout = nullptr;
    RecScheduleBox *m_strip = nullptr;
};

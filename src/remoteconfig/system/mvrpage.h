#pragma once
// The vehicle recorder page: three switches, the source of the measured value, a text, a
// nine-way choice and a number (parameter 538). The size word and the reserved bytes go back
// as the device sent them.
#include "remoteconfig/paramdlg.h"

#include <QByteArray>

#include <array>

class ComboBox;
class LineEdit;

class MvrPage : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 46;
    static constexpr int kTextTitle = 2101;
    static constexpr int kChoiceRows = 5; // rows 1 to 4 and row 6

    explicit MvrPage(QWidget *parent = nullptr);

    int readParam() override;
    int loadDefaultParam() override { return 0; }
    int writeParam() override;
    void initPage() override;

    // Rows 1 to 4 and row 6, in that order.
    ComboBox *choice(int row) const { return m_choices[size_t(row)]; }
    LineEdit *textEdit() const { return m_text; }
    LineEdit *numberEdit() const { return m_number; }
    const QByteArray &record() const { return m_record; }

protected:
    void customEvent(QEvent *event) override;

private:
    QByteArray m_record;
    bool m_read = false;
    std::array<ComboBox *, kChoiceRows> m_choices{};
    LineEdit *m_text = nullptr;
    LineEdit *m_number = nullptr;
};

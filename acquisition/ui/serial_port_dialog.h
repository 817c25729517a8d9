#pragma once
// The configuration dialog of a serial instrument port (QZ_comm::ConfigDialog): baud rate, stop
// bits, parity, data bits, the DTR and RTS lines, CTS and DSR output flow control and XON/XOFF,
// preset from the port's line-setting word and answering with the word of the choices.

#include <QDialog>

#include <string>

class QComboBox;

class SerialPortDialog : public QDialog {
public:
    // Field i of the word (baud rate, stop bits, parity, data bits, DTR, RTS, CTS, DSR, XON/XOFF).
    static constexpr int kFieldCount = 9;

    explicit SerialPortDialog(const std::string& portName, QWidget* parent = nullptr);

    // The choices from a word; a field the word leaves 0 shows no choice.
    void SetWord(unsigned word);
    // The word of the choices; a field without a choice is 0 (the port keeps that setting).
    unsigned Word() const;
    QComboBox* Field(int i) const { return fields_[i]; }

private:
    QComboBox* fields_[kFieldCount] = {};
};

// QZ_comm::ConfigDialog shows the dialog from now on.
void InstallSerialPortDialog();

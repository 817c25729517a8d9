/*
 * Lets the user edit a serial port's line settings, nine small codes packed into one unsigned
 * word. A single table gives each field's label, shift, mask and choices; the constructor, SetWord
 * and Word walk it with the same index, which ties each combo box to its bits. The installed hook
 * presets the dialog from the current word, runs it modally and hands back a new word when the
 * user accepts.
 */
#include "acquisition/ui/serial_port_dialog.h"

#include "acquisition/serial_port.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>

#include <vector>

namespace {

struct Choice {
    const char* text;
    unsigned code;
};

// One field of the line-setting word: its bits and the codes the user may choose. The CTS and DSR
// fields are single bits each for on and off; their codes are the bits themselves.
struct FieldSpec {
    const char* label;
    int shift;
    unsigned mask;
    std::vector<Choice> choices;
};

// kFieldCount must equal the number of rows, since the loops index this table and fields_ up to
// it.
const std::vector<FieldSpec>& Fields() {
    static const std::vector<FieldSpec> fields = {
        {"Bits per second:", 0, 0xF,
         {{"110", 1}, {"300", 2}, {"600", 3}, {"1200", 4}, {"2400", 5}, {"4800", 6}, {"9600", 7}, {"14400", 8},
          {"19200", 9}, {"38400", 10}, {"56000", 11}, {"57600", 12}, {"115200", 13}, {"128000", 14},
          {"256000", 15}}},
        {"Stop bits:", 4, 0x3, {{"1", 1}, {"1.5", 2}, {"2", 3}}},
        {"Parity:", 8, 0x7, {{"None", 1}, {"Odd", 2}, {"Even", 3}, {"Mark", 4}, {"Space", 5}}},
        {"Data bits:", 12, 0x7, {{"4", 1}, {"5", 2}, {"6", 3}, {"7", 4}, {"8", 5}}},
        {"DTR:", 16, 0x3, {{"Disable", 1}, {"Enable", 2}, {"Handshake", 3}}},
        {"RTS:", 20, 0x7, {{"Disable", 1}, {"Enable", 2}, {"Handshake", 3}, {"Toggle", 4}}},
        {"CTS output flow:", 24, 0x3, {{"On", 1}, {"Off", 2}}},
        {"DSR output flow:", 26, 0x3, {{"On", 1}, {"Off", 2}}},
        {"XON/XOFF:", 28, 0x3, {{"On", 1}, {"Off", 2}}},
    };
    return fields;
}

} // namespace

SerialPortDialog::SerialPortDialog(const std::string& portName, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromStdString(portName));
    auto* form = new QFormLayout(this);
    for (int i = 0; i < kFieldCount; ++i) {
        const FieldSpec& spec = Fields()[static_cast<std::size_t>(i)];
        auto* box = new QComboBox(this);
        // The code travels as item data, so SetWord and Word depend on codes and not on the order
        // of the entries.
        for (const Choice& c : spec.choices)
            box->addItem(QString::fromLatin1(c.text), c.code);
        fields_[i] = box;
        form->addRow(QString::fromLatin1(spec.label), box);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

// For 0x5117 the fields read 7, 1, 1 and 5, which selects 9600, 1 stop bit, no parity and 8 data
// bits; the six others are not needed for that and stay without a choice.
void SerialPortDialog::SetWord(unsigned word) {
    for (int i = 0; i < kFieldCount; ++i) {
        const FieldSpec& spec = Fields()[static_cast<std::size_t>(i)];
        // A code outside the choices (0, or both flow bits at once) leaves the field without one.
        fields_[i]->setCurrentIndex(fields_[i]->findData((word >> spec.shift) & spec.mask));
    }
}

unsigned SerialPortDialog::Word() const {
    // The word is built from 0, so bits outside the nine fields are not carried over from SetWord.
    unsigned word = 0;
    for (int i = 0; i < kFieldCount; ++i) {
        const FieldSpec& spec = Fields()[static_cast<std::size_t>(i)];
        if (fields_[i]->currentIndex() < 0)
            continue;
        const unsigned code = fields_[i]->currentData().toUInt();
        word |= (code & spec.mask) << spec.shift;
    }
    return word;
}

void InstallSerialPortDialog() {
    QZ_comm::SetConfigDialogHook([](const std::string& portName, unsigned current, unsigned& chosen) {
        SerialPortDialog dialog(portName);
        dialog.SetWord(current);
        // On cancel chosen is left untouched and false is the answer.
        if (dialog.exec() != QDialog::Accepted)
            return false;
        chosen = dialog.Word();
        return true;
    });
}

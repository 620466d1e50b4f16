// libFuzzer target of the mail placeholders: the bytes (UTF-8) are a mail
// text, expanded against a page of controls of every kind (two of them
// named alike), then made into the mail program's URI. Built by
// tools/fuzz/run-all.sh only.
#include "filler/document/actions/mail.h"
#include "filler/model/control_props.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

std::vector<ViewControlValue> Controls()
{
    std::vector<ViewControlValue> controls;
    const int kinds[] = {kControlText, kControlCombobox, kControlCheckbox, kControlImage, kControlLink, kControlLabel,
        kControlBarcode, kControlText};
    int index = 0;
    for (const int kind : kinds) {
        ViewControlValue control;
        control.name = index == 7 ? QStringLiteral("c0") : QStringLiteral("c%1").arg(index);
        control.kind = kind;
        control.value = QStringLiteral("${value:c%1} v%1").arg(index);
        control.propsText = QStringLiteral("props ${x}");
        controls.push_back(control);
        ++index;
    }
    return controls;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<ViewControlValue> controls = Controls();
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    ExpandMailPlaceholders(text, controls);
    MailMessage message;
    message.to = text.left(64);
    message.subject = text;
    message.body = text;
    MailtoUri(message);
    MailProgramArguments(message);
    return 0;
}

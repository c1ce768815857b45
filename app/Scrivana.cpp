#include "app/Scrivana.h"

#include "app/MainWindowForm.h"
#include "canvas/QPaintWidget.h"

namespace {

const QString titlePrefix = QStringLiteral("Scrivana (");
constexpr char16_t copyrightSign = u'\u00A9';
const QString makerNotice = QStringLiteral(" 2026 the Scrivana developers)");
const QString touchLabel = QStringLiteral("TUIO Cursor");

} // namespace

Scrivana::Scrivana(QWidget *parent)
    : QWidget(parent)
    , m_form(std::make_unique<MainWindowForm>())
{
    m_form->build(this);

    // The TUIO input chain is created and started here, once the canvas exists.

    setWindowTitle(titlePrefix + QChar(copyrightSign) + makerNotice);
    m_form->paintWidget->setTouchLabel(touchLabel);
}

Scrivana::~Scrivana()
{
    m_form.reset();

    // The TUIO input chain is stopped and released here, before QWidget deletes the canvas.
}

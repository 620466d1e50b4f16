#include "filler/view/overlay_manager.h"

#include "filler/view/pxt_view.h"

#include "platform/clock/work_clock.h"
#include "platform/clock/work_pause.h"

namespace {

// The window's clock of one piece of work, handed to Quarvel so that its
// loads and draws are steps of the same work. A step of no weight is a wait
// on a program (output waiting for a picture's conversion): the work's
// pause gives the window its turn meanwhile.
int StepOfTheWork(unsigned int weight)
{
    return (weight == 0 ? pclock::WorkWaits() : pclock::WorkStep(weight)) ? 1 : 0;
}

} // namespace

const OxaFunctions& OxaFunctions::Exports()
{
    static const OxaFunctions exports = [] {
        OxaFunctions f;
        f.create = &OXA_Create;
        f.release = &OXA_Release;
        f.loadFromStream = &OXA_LoadFromStream;
        f.isLoaded = &OXA_IsLoaded;
        f.setScale = &OXA_SetScale;
        f.draw = &OXA_Draw;
        f.print = &OXA_Print;
        f.conversionsEnded = &OXA_ConversionsEnded;
        f.conversionRunning = &OXA_ConversionRunning;
        OXA_SetWorkClock(&StepOfTheWork);
        return f;
    }();
    return exports;
}

CKelvarOxaModule::CKelvarOxaModule(const OxaFunctions& oxa)
    : m_oxa(oxa)
    , m_handle(oxa.create())
{
}

CKelvarOxaModule::~CKelvarOxaModule()
{
    if (m_handle) {
        m_oxa.release(m_handle);
    }
}

int CKelvarOxaModule::SetScale(double scale)
{
    return m_oxa.setScale(m_handle, scale);
}

int CKelvarOxaModule::LoadFromStream(IStream* stream)
{
    const int result = m_oxa.loadFromStream(m_handle, stream);
    m_loaded = 1;
    return result;
}

bool CKelvarOxaModule::CanDraw() const
{
    return m_handle && m_loaded && m_oxa.isLoaded(m_handle) != 0;
}

COverlayManager::COverlayManager(CPXTView& view)
    : m_view(view)
{
}

COverlayManager::~COverlayManager()
{
    RemoveAll();
}

int COverlayManager::LoadOverlay(const QByteArray* file, CSegment& segment, CAccountCharge charge)
{
    auto holder = std::make_unique<CKelvarOxaModule>(m_view.GetOxaFunctions());
    holder->HoldCharge(std::move(charge));
    const int result = m_view.Controls().LoadOxaModuleInto(file, *holder) ? 1 : 0;
    if (result) {
        holder->SetScale(m_view.GetScale());
        segment.SetOverlayData(std::move(holder));
        m_view.Canvas().RequestRedraw(4);
    }
    return result;
}

void COverlayManager::RemoveAll()
{
    // The segments own the holders; the manager keeps none of its own.
}

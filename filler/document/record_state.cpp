/*
 * Publish stores the state before signalling it, so observers already see it through GetState.
 */
#include "filler/document/record_state.h"

CRecordStateSource::CRecordStateSource(QObject* parent)
    : QObject(parent)
{
}

void CRecordStateSource::Publish(const RecordState& state)
{
    m_state = state;
    emit stateChanged(state);
}

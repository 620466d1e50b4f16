/*
 * Keeps COrderedStringMap's hash of values and its key list in step, so each write and removal
 * touches both and positional reads go through the list.
 */
#include "filler/model/ordered_map.h"

void COrderedStringMap::SetAt(const QString& key, const QString& value)
{
    // A repeated key leaves the list first, so the append below moves it to the end: x, y, then x
    // again gives y, x.
    if (m_map.contains(key)) {
        m_keys.removeOne(key);
    }
    m_map.insert(key, value);
    m_keys.append(key);
}

void COrderedStringMap::RemoveKey(const QString& key)
{
    if (m_map.remove(key) > 0) {
        m_keys.removeOne(key);
    }
}

QString COrderedStringMap::Lookup(const QString& key) const
{
    return m_map.value(key);
}

bool COrderedStringMap::Lookup(const QString& key, QString& value) const
{
    const auto found = m_map.constFind(key);
    if (found == m_map.constEnd()) {
        return false;
    }
    value = found.value();
    return true;
}

QString COrderedStringMap::GetKeyAt(qsizetype position) const
{
    if (position < 0 || position >= m_keys.size()) {
        return {};
    }
    return m_keys.at(position);
}

QString COrderedStringMap::GetValueAt(qsizetype position) const
{
    if (position < 0 || position >= m_keys.size()) {
        return {};
    }
    return m_map.value(m_keys.at(position));
}

void COrderedStringMap::RemoveAll()
{
    m_keys.clear();
    m_map.clear();
}

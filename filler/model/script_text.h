// INTERIM: the script text converters until the full ones arrive.
#pragma once

#include <QString>

inline QString ConvertExpressionToScript(const QString& text) { return text; }

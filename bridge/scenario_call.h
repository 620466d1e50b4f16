// The one call into the transport client: Send.scenario_1(String[]).
#pragma once

#include <jni.h>

namespace maritu {

// Calls Send.scenario_1 with the four code-page-1252 texts on env's thread.
// Returns 0 for a zero or positive result, a negative result unchanged, or
// kClassNotFound, kMethodNotFound or kJniException. Leaves no local
// reference and no pending Java exception behind.
int CallScenario(JNIEnv* env, const char* const texts[4]);

} // namespace maritu

// The evaluation of conditions against the document's edit instance: the
// view stores the results in the pages' and descriptions' flags.
#pragma once

class CCondition;
class IViewDocument;

// True when the condition is met (an inactive or missing condition is).
bool EvaluateViewCondition(const CCondition* condition, IViewDocument& document);

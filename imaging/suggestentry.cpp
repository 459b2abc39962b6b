// The entry point of vorb-suggest.so: see suggestmodule.h.

#include "imaging/suggestmodule.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT const TSuggestFunctions *VorbSuggest()
{
    return &LinkedSuggestFunctions();
}

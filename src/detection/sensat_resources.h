// Resource identifiers of the detection library, shared by its resource script and its code.
#pragma once

#define kPromptDialog 138
#define kPromptTextControl 1009

// The FFmpeg module may see the pipeline's interfaces, not its workings.
#include "pipeline/AVLibrary.h"
#include "pipeline/DownloadPipeline.h"

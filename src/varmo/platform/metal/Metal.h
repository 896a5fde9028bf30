#pragma once

// The Linux Metal layer: everything the Metal back end calls.
#include "varmo/platform/metal/CAMetalLayer.h"
#include "varmo/platform/metal/CommandRecord.h"
#include "varmo/platform/metal/Dispatch.h"
#include "varmo/platform/metal/MTLCommandBuffer.h"
#include "varmo/platform/metal/MTLCommandEncoder.h"
#include "varmo/platform/metal/MTLDevice.h"
#include "varmo/platform/metal/MTLLibrary.h"
#include "varmo/platform/metal/MTLPipelineTypes.h"
#include "varmo/platform/metal/MTLRenderPassDescriptor.h"
#include "varmo/platform/metal/MTLRenderPipeline.h"
#include "varmo/platform/metal/MTLResources.h"
#include "varmo/platform/metal/MTLTypes.h"
#include "varmo/platform/metal/Validation.h"

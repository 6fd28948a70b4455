// The road of 3D reconstruction mode, a road that analyses the span first (analysed_road.h):
// every frame scored for sharpness and for how far the camera moved, the plan's count of images
// spread over the camera's travel (reconstruction_choice.h), each read by a seek of its own.
#pragma once

#include <memory>

#include "extract/roads/analysed_road.h"
#include "extract/roads/reconstruction_choice.h"

namespace vistrel {

std::unique_ptr<RoadSteps> reconstruction_road(const RoadAttempt& attempt);

// For the log: "150 images: 40 frames passed over as blurred, 1 still stretch skipped", led by
// "38 images: the camera moved too little for 150" when the count could not be met.
QString reconstruction_summary(const ReconstructionChoice& choice, std::size_t count);

}  // namespace vistrel

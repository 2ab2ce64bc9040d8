// The skeleton animation builtins of the "Graphic.." group (Function_Skeleton.cpp).
#pragma once

#include "script/Builtin_Functions.h"

// Prototypes only: WF_BUILTIN gives each routine the common script-call signature, and the
// definitions repeat the macro with a body. The routines fall into those that act on the calling
// instance's skeleton and those that take a sprite index and need no instance.
WF_BUILTIN(F_SkeletonAnimationSet);
WF_BUILTIN(F_SkeletonAnimationSetExt);
WF_BUILTIN(F_SkeletonAnimationGet);
WF_BUILTIN(F_SkeletonAnimationGetExt);
WF_BUILTIN(F_SkeletonAnimationGetDuration);
WF_BUILTIN(F_SkeletonAnimationClear);
WF_BUILTIN(F_SkeletonAnimationMix);
WF_BUILTIN(F_SkeletonSkinSet);
WF_BUILTIN(F_SkeletonSkinGet);
WF_BUILTIN(F_SkeletonAttachmentSet);
WF_BUILTIN(F_SkeletonAttachmentGet);
WF_BUILTIN(F_SkeletonAttachmentCreate);
WF_BUILTIN(F_SkeletonCollisionDrawSet);
WF_BUILTIN(F_SkeletonBoneDataGet);
WF_BUILTIN(F_SkeletonBoneDataSet);
WF_BUILTIN(F_SkeletonBoneStateGet);
WF_BUILTIN(F_SkeletonBoneStateSet);
WF_BUILTIN(F_SkeletonAnimationList);
WF_BUILTIN(F_SkeletonSkinList);
WF_BUILTIN(F_SkeletonSlotData);
WF_BUILTIN(F_DrawSkeleton);
WF_BUILTIN(F_DrawSkeletonTime);
WF_BUILTIN(F_DrawSkeletonCollision);

// The skeleton animation builtins of the "Graphic.." group (Function_Skeleton.cpp).
#pragma once

#include "script/Builtin_Functions.h"

#define WF_SKELETON_BUILTIN(name) \
    void name(SValue* result, CGameInstance* self, CGameInstance* other, int argc, SValue* args)

WF_SKELETON_BUILTIN(F_SkeletonAnimationSet);
WF_SKELETON_BUILTIN(F_SkeletonAnimationSetExt);
WF_SKELETON_BUILTIN(F_SkeletonAnimationGet);
WF_SKELETON_BUILTIN(F_SkeletonAnimationGetExt);
WF_SKELETON_BUILTIN(F_SkeletonAnimationGetDuration);
WF_SKELETON_BUILTIN(F_SkeletonAnimationClear);
WF_SKELETON_BUILTIN(F_SkeletonAnimationMix);
WF_SKELETON_BUILTIN(F_SkeletonSkinSet);
WF_SKELETON_BUILTIN(F_SkeletonSkinGet);
WF_SKELETON_BUILTIN(F_SkeletonAttachmentSet);
WF_SKELETON_BUILTIN(F_SkeletonAttachmentGet);
WF_SKELETON_BUILTIN(F_SkeletonAttachmentCreate);
WF_SKELETON_BUILTIN(F_SkeletonCollisionDrawSet);
WF_SKELETON_BUILTIN(F_SkeletonBoneDataGet);
WF_SKELETON_BUILTIN(F_SkeletonBoneDataSet);
WF_SKELETON_BUILTIN(F_SkeletonBoneStateGet);
WF_SKELETON_BUILTIN(F_SkeletonBoneStateSet);
WF_SKELETON_BUILTIN(F_SkeletonAnimationList);
WF_SKELETON_BUILTIN(F_SkeletonSkinList);
WF_SKELETON_BUILTIN(F_SkeletonSlotData);
WF_SKELETON_BUILTIN(F_DrawSkeleton);
WF_SKELETON_BUILTIN(F_DrawSkeletonTime);
WF_SKELETON_BUILTIN(F_DrawSkeletonCollision);

#pragma once
// The image editor's actions by their numbers: the action list offers them and hands the number
// back, the editor carries it out. The numbers are the ones stored nowhere but shared by both.
namespace imaging {

enum class ImageAction : int {
    CropAndOCR = 1, // "Crop and OCR" in rectangle mode, "Distort and OCR" in trapezoid mode
    Save = 2,
    CropAndSave = 3,
    SaveAs = 4,
    CropAndSaveAs = 5,
    GreyScale = 6,
    EnhanceGreyScale = 7,
    EnhanceColor = 8,
    RotateLeft = 9,
    RotateRight = 10,
    FlipHorizontal = 11,
    FlipVertical = 12,
    AddNoise = 13,
    ReduceNoise = 14,
    Normalize = 15,
    Emboss = 16,
    Negate = 17,
    Sketch = 18,
    Equalize = 19,
    MotionBlur = 20,
    DetectEdges = 21,
    OilPaint = 22,
    Spread = 23,
    Monochrome = 24,
    AdaptiveThreshold = 25,
    Distort = 26,
    AutoGamma = 27,
    AutoLevel = 28,
    Resize = 29,
};

} // namespace imaging

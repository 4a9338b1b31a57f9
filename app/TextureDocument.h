// TextureDocument: the texture the program has open and what it is seen
// through. It owns the cell array and the format it was read as, the current
// colour map and its light level, the name of the file (or container entry)
// the texture came from and whether it is an unsaved editor result, and the
// configured container with the colour maps it holds. Every change goes
// through a setter that emits its signal; the windows draw from the document
// and keep no copy of it.
#pragma once

#include "colormap/ColorMap.h"
#include "containers/ContainerIndex.h"
#include "formats/Mat.h"
#include "model/CellArray.h"

#include <QObject>
#include <QString>

namespace veldo::app {

class TextureDocument : public QObject {
    Q_OBJECT
public:
    // The light level a colour map is shown at unless one is chosen: fully lit.
    static constexpr int kFullLight = 63;

    explicit TextureDocument(QObject* parent = nullptr);

    const TBMPARRAY& texture() const { return texture_; }
    // The MAT format of the texture as it was last read or made.
    TFormat format() const { return format_; }
    bool hasTexture() const { return texture_.GetCellCount() > 0; }
    // Whether the texture's 8-bit cells show their key index see-through: a
    // transparent texture, or one of a transparent format.
    bool keysOutIndex() const { return texture_.isTransparent || IsTransparentFormat(format_); }
    // Replaces the texture. A texture of an 8-bit indexed format brings its
    // palette: the colour map becomes that palette, with the game's light
    // table unless the format keeps its own colour map. Emits colourMapChanged
    // (indexed formats only), then textureChanged once. ownPalette() becomes
    // whether the format keeps an internal colour map.
    void setTexture(const TBMPARRAY& texture, TFormat format);
    // The same, taking the texture's cells over rather than copying them.
    void setTexture(TBMPARRAY&& texture, TFormat format);

    const TCMP& colourMap() const { return colourMap_; }
    // Replaces the colour map as it is (colourMapChanged); the texture keeps
    // its colours.
    void setColourMap(const TCMP& colourMap);
    // A colour map chosen by the user: shown fully lit, and the texture's
    // cells recoloured in it (textureRecoloured). Cells that are not 8-bit
    // cannot be: the error is thrown with the map and level already in place.
    void applyColourMap(const TCMP& colourMap);
    // Recolours the texture's 8-bit cells in the colour map as lit now.
    void recolourTexture();

    // The colour map the user chose (File › Open Color Map, the container's
    // list) and its name; the built-in one, named "None", until then. Textures
    // that take their colours from a colour map open in it, and it stays
    // chosen until another is: a texture that brings its own palette is shown
    // in that palette meanwhile.
    const TCMP& chosenColourMap() const { return chosenColourMap_; }
    const QString& chosenColourMapName() const { return chosenColourMapName_; }
    // Chooses a colour map and applies it as applyColourMap does.
    void chooseColourMap(const TCMP& colourMap, const QString& name);
    // Whether the texture is shown in a palette of its own (an 8-bit format
    // with an internal colour map, or a picture's own palette) rather than in
    // the chosen colour map; set with the texture.
    bool ownPalette() const { return ownPalette_; }
    void setOwnPalette(bool own);
    // The name of the colour map the view uses: the chosen one's, or
    // kOwnPaletteName.
    static constexpr const char* kOwnPaletteName = "texture's own palette";
    QString shownColourMapName() const;

    int lightLevel() const { return lightLevel_; }
    // Lights the colour map to level (0, the darkest, to 63); a texture of
    // 8-bit cells is recoloured in it. Emits lightLevelChanged and
    // colourMapChanged every time, then textureRecoloured when cells were
    // recoloured.
    void setLightLevel(int level);

    // The file, or "entry in container", the texture came from (empty for a
    // new texture), and whether it is an editor result not yet saved.
    const QString& fileName() const { return fileName_; }
    bool unsavedEdit() const { return unsavedEdit_; }
    void setFileName(const QString& name, bool unsavedEdit);

    // The configured container (GOB or GOO) whose colour maps the level
    // textures are shown in, and the colour maps it was found to hold.
    const QString& containerPath() const { return containerPath_; }
    void setContainerPath(const QString& path);
    const TFileOffsets& containerColourMaps() const { return containerColourMaps_; }
    void setContainerColourMaps(TFileOffsets offsets);

signals:
    // A new texture: its size, cells, mips and format may all differ.
    void textureChanged();
    // The same texture's cells in other colours.
    void textureRecoloured();
    void colourMapChanged();
    void lightLevelChanged(int level);
    void fileNameChanged(const QString& name, bool unsavedEdit);
    void containerPathChanged(const QString& path);
    void containerColourMapsChanged();
    // The chosen colour map, or whether the texture has its own palette, changed.
    void colourMapNameChanged(const QString& name);

private:
    bool eightBitCells() const;
    void textureReplaced(TFormat format);

    TBMPARRAY texture_;
    TFormat format_ = TFormat::BMP;
    TCMP colourMap_;
    TCMP chosenColourMap_;
    QString chosenColourMapName_ = "None";
    bool ownPalette_ = false;
    int lightLevel_ = kFullLight;
    QString fileName_;
    bool unsavedEdit_ = false;
    QString containerPath_;
    TFileOffsets containerColourMaps_;
};

} // namespace veldo::app

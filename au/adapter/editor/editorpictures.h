// An Audio Unit effect component that keeps its bundle's editor pictures
// decoded while it lives. Its views are separate component instances that a
// host opens and closes at will; without a user of the pictures between
// them, each view would decode every picture again. The instance decodes
// nothing itself: the first view that draws does, and the pictures go when
// the last instance and the last view of the bundle have gone.
#pragma once

#include "bundlelocation.h"
#include "fxgui/cbitmap.h"

template <typename Effect> class EffectWithEditorPictures final : public Effect
{
public:
    template <typename Argument>
    explicit EffectWithEditorPictures(Argument argument)
        : Effect(argument), pictures(locateBundle())
    {
    }
    ~EffectWithEditorPictures() override { ExitMachOLibrary(); }

private:
    // The folder the editors' pictures come from, the bundle's once it is
    // located (as the editors do); a reference to the bundle is held until
    // the destructor gives it back.
    static std::string locateBundle()
    {
        InitMachOLibrary();
        if (const std::string folder = bundleResourcesFolder(); !folder.empty())
            setBitmapResourceFolder(folder);
        return getBitmapResourceFolder();
    }

    CBitmapFolderUser pictures;
};

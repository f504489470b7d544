#include "compilable/XCompilableIO.h"

#include "model/XObjectFactory.h"

void XregisterCompilableIOObjects()
{
    using F = XObjectFactory;
    F::XaddRows({
        F::XclassRow<XCompilableIO>(80001, 80001, 500101),
        F::XclassRow<XCompilableIO>(80003, 80003, 500150),
        F::XclassRow<XCompilableLink>(90001, 90001, 500201),
        F::XclassRow<XCompilableLink>(90003, 90003, 500250),
        F::XclassRow<XLocalAudioIO>(280000, 280000, 500102),
        F::XclassRow<XLocalLogicIO>(280001, 280001, 500103),
        F::XclassRow<XLocalControlIO>(280006, 280006, 500104),
        F::XclassRow<XDSPPhysicalAudioIO>(280014, 280014, 501113),
        F::XclassRow<XDSPPhysicalLogicIO>(280015, 280015, 501114),
        F::XclassRow<XDSPPhysicalControlIO>(280016, 280016, 501115),
        F::XclassRow<XCtlLogicIO>(280017, 280017, 500151),
        F::XclassRow<XCtlNumericIO>(280018, 280018, 500152),
        F::XclassRow<XCtlByteStreamIO>(280019, 280019, 500153),
        F::XclassRow<XLocalAudioLink>(290000, 290000, 500202),
        F::XclassRow<XLocalLogicLink>(290001, 290001, 500203),
        F::XclassRow<XLocalControlLink>(290006, 290006, 500204),
        F::XclassRow<XCtlLogicLink>(290014, 290014, 500251),
        F::XclassRow<XCtlNumericLink>(290015, 290015, 500252),
        F::XclassRow<XCtlByteStreamLink>(290016, 290016, 500253),
    });
}

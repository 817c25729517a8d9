#pragma once
// Elastic earth models: QZ_Earth, the abstract base (elastic constants, per-layer records and the
// deformation and stress questions a model answers), and QZ_Earth_EHS, the homogeneous isotropic
// elastic half-space given by Lame's lambda, the shear modulus mu and the density rho.
//
// Units are SI: moduli in Pa, density in kg/m^3, velocities in m/s. The deformation frame has x along
// the source's strike, y horizontal and z up; the medium is z <= 0.
//
// Deformation vectors are 12 doubles: ux, uy, uz, dux/dx, duy/dx, duz/dx, dux/dy, duy/dy, duz/dy,
// dux/dz, duy/dz, duz/dz.
//
// The point-source and rectangular-fault kernels (Okada 1992) keep their intermediate values in the
// object: one half-space serves one thread at a time. The surface loads only read the model, and the
// static fault and stress utilities read nothing, so any number of threads may call those.

#include <memory>
#include <string>

class QZ_MultiVarObj;

// One layer of a model: 26 doubles, zero-filled when allocated. The positions in use are named below;
// the others are reserved for layered models.
struct EarthLayer {
    static constexpr int kTop = 0;
    static constexpr int kPGroup = 2; // first value of the P-wave group
    static constexpr int kVp = 4;
    static constexpr int kSGroup = 5; // first value of the S-wave group
    static constexpr int kVs = 7;
    static constexpr int kDensity = 10;
    static constexpr int kLambda = 20;
    static constexpr int kMu = 21;
    static constexpr int kAlpha = 22;
    static constexpr int kWeight = 25;
    static constexpr int kSize = 26;

    double value[kSize] = {};
};

class QZ_Earth {
public:
    QZ_Earth();
    virtual ~QZ_Earth();
    QZ_Earth(const QZ_Earth&) = delete;
    QZ_Earth& operator=(const QZ_Earth&) = delete;

    // Hooke's law on six-vectors: three normal components, then three shear components (tensor
    // components, not engineering shear strains).
    virtual void ComputeStress(const double strain[6], double stress[6]) const = 0;
    // 0 for the base, 1 for the half-space.
    virtual int GetModelKind() const;
    // Releases the layer array; the count becomes 0.
    virtual void FreeLayers();
    // Replaces the layers by records 0 .. n (and three spare records), each zeroed and holding the
    // model's rho, lambda and mu. Returns n; -1 when n is negative or the array cannot be had (the
    // model is then left without layers, count 0).
    virtual int AllocLayers(int n);
    // A one-line description of the model.
    virtual std::string Describe(int option) const = 0;
    // Fills the layer record at the position (a depth); returns 0.
    virtual int GetLayerAt(double position, EarthLayer* layer) const = 0;
    virtual int LoadModel(std::string text) = 0;
    // Surface forces: F in N (positive presses down, or pushes along +x), (x, y, z) relative to the
    // point of action. Fill and return out.
    virtual double* VerticalPointLoad(double force, double x, double y, double z, double out[12]) const = 0;
    virtual double* HorizontalPointLoad(double force, double x, double y, double z, double out[12]) const = 0;
    // Buried point source at (0, 0, -depth); dip in radians; potencies of strike-slip, dip-slip, tensile
    // and inflation sources. 0, or 1 when the point is on the source (outputs 0).
    virtual int PointSourceDeformation(double alpha, double x, double y, double z, double extra, double depth,
                                       double dip, double pot1, double pot2, double pot3, double pot4,
                                       double out[12]) = 0;
    // Uniform slip (disl1 strike-slip, disl2 dip-slip) and opening (disl3) on a rectangle reaching from
    // x = -al1 to al2 along strike and from p = -aw1 to aw2 up-dip around (0, 0, -depth). Returns the
    // number of corner terms at which the point lies on a fault edge: 0, or 1 to 4, when the outputs
    // may hold infinite or undefined values and are to be discarded.
    virtual int RectangularFaultDeformation(double alpha, double x, double y, double z, double extra,
                                            double depth, double dip, double al1, double al2, double aw1,
                                            double aw2, double disl1, double disl2, double disl3,
                                            double out[12]) = 0;
    // Writes the model's velocity table; 1, or 0 without a table.
    virtual int FillModelTable(QZ_MultiVarObj* table) = 0;
    virtual int QueryModel() = 0;
    // a = the largest P-group value, b and c = 0.8 and 0.6 times the smallest S-group value over the
    // layers in use (all 0 without layers). Returns 1.
    virtual int GetLimits(float* a, float* b, float* c) const;

    // Layer record i (0 .. layer count + 3), or null outside the array.
    EarthLayer* GetLayer(int i);
    const EarthLayer* GetLayer(int i) const;

    std::string modelName;
    double alpha = 0.0;        // (lambda + mu) / (lambda + 2 mu)
    double poisson = 0.0;      // Poisson's ratio nu
    double lambda = 0.0;       // Pa
    double mu = 0.0;           // shear modulus, Pa
    double bulkModulus = 0.0;  // K, Pa
    double youngModulus = 0.0; // E, Pa
    double density = 0.0;      // rho, kg/m^3
    // Set to 0 whenever the derived constants are recomputed.
    int status = 0;
    // Records 0 .. layerCount are in use.
    int layerCount = 0;

    // Parameters reserved for layered models; no operation here reads them.
    float setting1 = 0.0f;
    float setting2 = 3.5f;
    float setting3 = 3.1f;
    std::string secondText;
    float setting4 = 0.16f;
    float setting5 = 0.0f;
    float setting6 = 2.0f;
    float setting7 = 0.3f;
    float setting8 = 0.0f;
    float setting9 = 0.0f;
    float setting10 = 0.3f;
    int setting11 = 1024;
    int setting12 = 15;

protected:
    std::unique_ptr<EarthLayer[]> layers_;
    // Records allocated (layerCount + 4 while the array exists).
    long long layerCapacity_ = 0;
};

class QZ_Earth_EHS : public QZ_Earth {
public:
    QZ_Earth_EHS(double lambda, double mu, double density);
    ~QZ_Earth_EHS() override;

    // stress_i = lambda tr(strain) + 2 mu strain_i on the normal components, 2 mu strain_i on the shear.
    void ComputeStress(const double strain[6], double stress[6]) const override;
    int GetModelKind() const override;
    void FreeLayers() override;
    // "HEHS: Lamda=30.00GPa, G=30.00GPa, Ro=2700kg/m^3\n"; the option is ignored.
    std::string Describe(int option) const override;
    // Ignores the position: top 0, rho, lambda, mu, alpha and weight 1. Returns 0.
    int GetLayerAt(double position, EarthLayer* layer) const override;
    // The half-space has nothing to load: returns 0.
    int LoadModel(std::string text) override;
    // Boussinesq's solution for a vertical force F pressing down; singular only at R = 0.
    double* VerticalPointLoad(double force, double x, double y, double z, double out[12]) const override;
    // Cerruti's solution for a horizontal force F along +x; singular only at R = 0.
    double* HorizontalPointLoad(double force, double x, double y, double z, double out[12]) const override;
    int PointSourceDeformation(double alpha, double x, double y, double z, double extra, double depth,
                               double dip, double pot1, double pot2, double pot3, double pot4,
                               double out[12]) override;
    int RectangularFaultDeformation(double alpha, double x, double y, double z, double extra, double depth,
                                    double dip, double al1, double al2, double aw1, double aw2, double disl1,
                                    double disl2, double disl3, double out[12]) override;
    // Sizes the table to at least 4 columns of 10 rows, clears it and writes depths 0 .. 90 km (column
    // 0), Vp and Vs in km/s and Vp/Vs of layer 0 (columns 1 to 3) and the title "Model: <name>".
    // Returns 1; 0 for a null table or when the table cannot be sized.
    int FillModelTable(QZ_MultiVarObj* table) override;
    int QueryModel() override;

    // Recomputes alpha, nu, E, K, the derived constants below and the velocities of layers 0 and 1.
    // Needs rho > 0, mu > 0 and lambda + mu > 0.
    virtual void DeriveConstants();
    // The vertical force of a column of footprint (x2 - x1)(y2 - y1) and height h, 0.098 (x2 - x1)
    // (y2 - y1) h, as a VerticalPointLoad. Returns 1.
    virtual int ColumnLoad(double x, double y, double z, double x1, double x2, double y1, double y2, double h,
                           double out[12]) const;

    // ---- The dislocation kernels (Okada 1992; they write the work area) ----
    // Medium and dip constants (DCCON0); a dip whose cosine is below 1e-6 is taken as exactly vertical.
    void SetDipConstants(double alpha, double dip);
    // Point-source geometry (DCCON1) at (x, y) and source depth d below the point.
    void SetPointGeometry(double x, double y, double d);
    // Parts A, B and C of the point source; each clears out and adds pot / 2 pi times its terms.
    void PointPartA(double x, double y, double d, double pot1, double pot2, double pot3, double pot4,
                    double out[12]) const;
    void PointPartB(double x, double y, double d, double z, double pot1, double pot2, double pot3,
                    double pot4, double out[12]) const;
    void PointPartC(double x, double y, double d, double z, double pot1, double pot2, double pot3,
                    double pot4, double out[12]) const;
    // Finite-source geometry (DCCON2) of one corner term.
    void SetFaultGeometry(double xi, double eta, double q, double sinDip, double cosDip);
    // Parts A, B and C of one corner term of the finite source.
    void FaultPartA(double xi, double eta, double q, double disl1, double disl2, double disl3,
                    double out[12]) const;
    void FaultPartB(double xi, double eta, double q, double disl1, double disl2, double disl3,
                    double out[12]) const;
    void FaultPartC(double xi, double eta, double q, double z, double disl1, double disl2, double disl3,
                    double out[12]) const;

    // ---- Fault and stress utilities (read no member) ----
    // North and east distances of point 2 from point 1 on a sphere of the radius (in the unit wanted);
    // angles in degrees, latitude first.
    static void LocalOffset(double radius, double lat1, double lon1, double lat2, double lon2, double* north,
                            double* east);
    // (nA . nB)(sA . sB) of the fault normals and slip vectors of two mechanisms (degrees).
    static double MechanismProduct(double strike1, double dip1, double rake1, double strike2, double dip2,
                                   double rake2);
    // The stress tensor (north, east, down; tension positive) with principal stresses s1, s2, s3 for
    // which the fault (degrees) is optimally oriented for Coulomb failure under friction mu and pore
    // pressure p, and cfs, the largest Coulomb stress of the three Mohr circles. All outputs 0 for
    // s1 = s2 = s3 = 0; only cfs for three equal stresses.
    static void StressFromReceiverFault(double s1, double s2, double s3, double strike, double dip,
                                        double rake, double p, double friction, double* cfs, double* t11,
                                        double* t22, double* t33, double* t12, double* t23, double* t13);

    double muOverLambdaMu = 0.0;          // mu / (lambda + mu), equal to 1 - 2 nu
    double invLambdaMu = 0.0;             // 1 / (lambda + mu)
    double invMu = 0.0;                   // 1 / mu
    double lambda2Mu = 0.0;               // lambda + 2 mu
    double lambda2MuOverLambdaMu = 0.0;   // (lambda + 2 mu) / (lambda + mu)
    double lambda2MuOverLambdaMuMu = 0.0; // (lambda + 2 mu) / ((lambda + mu) mu)

private:
    // DCCON0: medium constants and the (snapped) dip.
    struct DipConstants {
        double alp1 = 0, alp2 = 0, alp3 = 0, alp4 = 0, alp5 = 0;
        double sd = 0, cd = 0, sdsd = 0, cdcd = 0, sdcd = 0, s2d = 0, c2d = 0;
    };
    // DCCON1: point-source geometry.
    struct PointGeometry {
        double p = 0, q = 0, s = 0, t = 0, xy = 0, x2 = 0, y2 = 0, d2 = 0;
        double r = 0, r2 = 0, r3 = 0, r5 = 0, r7 = 0;
        double qr = 0, qrx = 0, a3 = 0, a5 = 0, b3 = 0, c3 = 0;
        double uy = 0, vy = 0, wy = 0, uz = 0, vz = 0, wz = 0;
    };
    // DCCON2: finite-source geometry of one corner term.
    struct FaultGeometry {
        double xi2 = 0, et2 = 0, q2 = 0, r = 0, r2 = 0, r3 = 0, r5 = 0, y = 0, d = 0, tt = 0;
        double alx = 0, ale = 0, x11 = 0, y11 = 0, x32 = 0, y32 = 0;
        double ey = 0, ez = 0, fy = 0, fz = 0, gy = 0, gz = 0, hy = 0, hz = 0;
    };

    DipConstants c0_;
    PointGeometry c1_;
    FaultGeometry c2_;
};

// The plane-strain field of an infinitely long dip-slip fault rising at dip (radians, 0 < dip < pi) from
// its tip at horizontal position x0 and depth h > 0 to the free surface, at (x, z) with z the depth
// (positive down): three stress-type terms and three displacement terms per unit dislocation. A dip
// above pi/2 is the mirror image of pi - dip (the first displacement term changes sign). Infinite at
// the tip. The sixth argument is not used.
void DipSlipDislocation2D(double x0, double h, double x, double z, double dip, double extra, double stress[3],
                          double disp[3]);

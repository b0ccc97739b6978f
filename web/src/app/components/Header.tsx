export function Header() {
  return (
    <header className="app-header">
      <div className="app-title">
        <img className="app-logo" src="/dorvalintlogoonly.png" alt="Dorvalint Logo" height={40} />
        <h1>Dorvalint</h1>
      </div>
      <p className="app-subtitle">Speech-to-text with intelligent trigger text automation</p>
    </header>
  );
}
